// Orientation and deviation of single samples, checked bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "pexlan_sports.h"

namespace {

uint32_t bitsOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct Output {
    float deviation, pitch, roll;
    short action;
};

Output feed(PexlanSports& tracker, float x, float y, float z) {
    Output out{};
    tracker.pexlanSpors(x, y, z, out.deviation, out.action, out.pitch, out.roll);
    return out;
}

TEST(SampleStep, RestFlatGivesZeroDeviationAndNegativeZeroPitch) {
    auto tracker = std::make_unique<PexlanSports>();
    const Output out = feed(*tracker, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(bitsOf(out.deviation), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(out.pitch), bitsOf(-0.0f));
    EXPECT_EQ(bitsOf(out.roll), bitsOf(0.0f));
    EXPECT_EQ(out.action, ActionNone);
}

}  // namespace
