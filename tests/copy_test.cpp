// Copies and assignments are full snapshots that go on exactly like the
// original.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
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

// Raw storage for one tracker, every byte set to a marker before a tracker is
// built in it, so that whatever the tracker's code leaves unwritten still
// shows the marker.
class MarkedTracker {
  public:
    explicit MarkedTracker(unsigned char marker)
        : storage_(new unsigned char[sizeof(PexlanSports)]), marker_(marker) {
        std::memset(storage_.get(), marker, sizeof(PexlanSports));
    }
    MarkedTracker(const MarkedTracker&) = delete;
    MarkedTracker& operator=(const MarkedTracker&) = delete;
    ~MarkedTracker() {
        if (tracker_ != nullptr) {
            tracker_->~PexlanSports();
        }
    }

    PexlanSports& constructed() { return *(tracker_ = new (storage_.get()) PexlanSports()); }

    PexlanSports& copyConstructed(const PexlanSports& source) {
        return *(tracker_ = new (storage_.get()) PexlanSports(source));
    }

    // A constructed tracker whose data members hold nothing but the marker;
    // only the virtual table pointer before the first member is left alone.
    PexlanSports& constructedThenMarked() {
        unsigned char* firstMember = reinterpret_cast<unsigned char*>(&constructed().prevX);
        std::memset(firstMember, marker_, storage_.get() + sizeof(PexlanSports) - firstMember);
        return *tracker_;
    }

    const unsigned char* bytes() const { return storage_.get(); }

  private:
    std::unique_ptr<unsigned char[]> storage_;
    unsigned char marker_;
    PexlanSports* tracker_ = nullptr;
};

// The assignment names every member by hand, so a member it forgets would
// silently keep the target's old value. The source and both copies live in
// storage filled with a marker. A byte that the copy constructor reproduces
// from the source, but that keeps the marker after the assignment, is a member
// the assignment left out. Padding cannot pass for one: the constructor and
// the calls write members only, so the source's padding keeps the marker, and
// a copy either leaves a padding byte alone, copies that marker, or widens a
// member's store over it with bytes that differ from the source's (g++ -O3
// with link-time optimisation does). Two markers, so that no member value can
// hide by equalling the marker.
TEST(Copy, AssignmentWritesEveryMemberTheCopyConstructorWrites) {
    const std::vector<Sample> samples = session();
    const size_t split = indexInside(samples, ActionLiftPositive);
    for (unsigned char marker : {0xa5, 0x5a}) {
        SCOPED_TRACE(static_cast<int>(marker));
        MarkedTracker source(marker);
        MarkedTracker copied(marker);
        MarkedTracker assigned(marker);
        PexlanSports& tracker = source.constructed();
        for (size_t i = 0; i < split; ++i) {
            feed(tracker, samples[i]);
        }
        copied.copyConstructed(tracker);
        assigned.constructedThenMarked() = tracker;
        for (size_t i = 0; i < sizeof(PexlanSports); ++i) {
            const unsigned char original = source.bytes()[i];
            const bool member = copied.bytes()[i] == original && original != marker;
            ASSERT_FALSE(member && assigned.bytes()[i] == marker)
                << "byte " << i << " of the tracker is not assigned";
        }
    }
}

}  // namespace
}  // namespace pexlan::test
