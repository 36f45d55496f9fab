// Copies and assignments are full snapshots that go on exactly like the
// original.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tracker_test_support.h"

namespace pexlan::test {
namespace {

std::vector<Sample> session() {
    return mixedSession(11, 5000);
}

void expectSameFuture(PexlanSports& a, PexlanSports& b, const std::vector<Sample>& samples,
                      size_t from) {
    for (size_t i = from; i < samples.size(); ++i) {
        const Output outA = feed(a, samples[i]);
        const Output outB = feed(b, samples[i]);
        ASSERT_TRUE(outA.sameBits(outB)) << "sample " << i;
    }
}

// The index just after the first sample that reports `action`.
size_t indexInside(const std::vector<Sample>& samples, short action) {
    auto probe = std::make_unique<PexlanSports>();
    for (size_t i = 0; i < samples.size(); ++i) {
        if (feed(*probe, samples[i]).action == action) {
            return i + 1;
        }
    }
    return samples.size();
}

TEST(Copy, SnapshotsMidStrokeAndMidThrustGoOnIdentically) {
    const std::vector<Sample> samples = session();
    for (short action : {ActionSideNegative, ActionThrust, ActionLiftPositive}) {
        SCOPED_TRACE(action);
        const size_t split = indexInside(samples, action);
        ASSERT_LT(split, samples.size());
        auto original = std::make_unique<PexlanSports>();
        for (size_t i = 0; i < split; ++i) {
            feed(*original, samples[i]);
        }
        auto copied = std::make_unique<PexlanSports>(*original);
        auto assigned = std::make_unique<PexlanSports>();
        feed(*assigned, {5, -5, 5});  // assignment must overwrite every trace of this
        *assigned = *original;
        auto reference = std::make_unique<PexlanSports>(*original);

        expectSameFuture(*original, *copied, samples, split);
        auto replay = std::make_unique<PexlanSports>(*reference);
        expectSameFuture(*replay, *assigned, samples, split);
    }
}

TEST(Copy, FreshCopiesBehaveLikeFreshTrackers) {
    const std::vector<Sample> samples = session();
    auto fresh = std::make_unique<PexlanSports>();
    auto copied = std::make_unique<PexlanSports>(*fresh);
    auto assigned = std::make_unique<PexlanSports>();
    feedAll(*assigned, samples);
    *assigned = PexlanSports();
    expectSameFuture(*fresh, *copied, samples, 0);
    auto another = std::make_unique<PexlanSports>();
    expectSameFuture(*another, *assigned, samples, 0);
}

TEST(Copy, SelfAssignmentChangesNothing) {
    const std::vector<Sample> samples = session();
    auto tracker = std::make_unique<PexlanSports>();
    const size_t split = indexInside(samples, ActionLiftPositive);
    for (size_t i = 0; i < split; ++i) {
        feed(*tracker, samples[i]);
    }
    auto snapshot = std::make_unique<PexlanSports>(*tracker);
    PexlanSports& alias = *tracker;
    *tracker = alias;
    expectSameFuture(*tracker, *snapshot, samples, split);
}

}  // namespace
}  // namespace pexlan::test
