// Axis maps: the named ones against the sources' documented frames, and every
// signed permutation, mirrored ones refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "input_test_support.h"

namespace pexlan::input_test {
namespace {

using pexlan_sports::AxisMap;
using pexlan_sports::InputStatus;

constexpr double standardGravity = 9.80665;  // m/s^2 per g

struct Pose {
    const char* name;
    Report source;  // what the source reports, its units
    float x, y, z;  // what the tracker must see, g
};

struct NamedMapCase {
    const char* name;
    Pose poses[3];
};

// At rest each source reads the push that holds the device up, so the axis
// pointing up reads +1 g (9.80665 m/s^2).
const NamedMapCase namedMapCases[] = {
    {"remote",
     {{"flat", {0, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 1.0f},
      {"y up", {0, 0.0f, 1.0f, 0.0f}, 0.0f, 1.0f, 0.0f},
      {"x up", {0, 1.0f, 0.0f, 0.0f}, 1.0f, 0.0f, 0.0f}}},
    // A phone screen up, top edge pointing forward: its top edge points
    // against the tracker's y, its right edge against the tracker's x.
    {"browser",
     {{"flat", {0, 0.0f, 0.0f, 9.80665f}, -0.0f, -0.0f, 1.0f},
      {"top edge up", {0, 0.0f, 9.80665f, 0.0f}, -0.0f, -1.0f, 0.0f},
      {"right edge up", {0, 9.80665f, 0.0f, 0.0f}, -1.0f, -0.0f, 0.0f}}},
    // SDL's gamepad frame: x right, y up out of the face, z towards the player.
    {"sdl",
     {{"flat", {0, 0.0f, 9.80665f, 0.0f}, -0.0f, 0.0f, 1.0f},
      {"triggers up", {0, 0.0f, 0.0f, -9.80665f}, -0.0f, -1.0f, 0.0f},
      {"right grip up", {0, 9.80665f, 0.0f, 0.0f}, -1.0f, 0.0f, 0.0f}}},
    // Android's sensor frame is the browser's.
    {"android",
     {{"flat", {0, 0.0f, 0.0f, 9.80665f}, -0.0f, -0.0f, 1.0f},
      {"top edge up", {0, 0.0f, 9.80665f, 0.0f}, -0.0f, -1.0f, 0.0f},
      {"right edge up", {0, 9.80665f, 0.0f, 0.0f}, -1.0f, -0.0f, 0.0f}}},
    // Core Motion reads the pull of gravity, in g: flat, screen up, z = -1.
    {"ios",
     {{"flat", {0, 0.0f, 0.0f, -1.0f}, 0.0f, 0.0f, 1.0f},
      {"top edge up", {0, 0.0f, -1.0f, 0.0f}, 0.0f, -1.0f, -0.0f},
      {"right edge up", {0, -1.0f, 0.0f, 0.0f}, -1.0f, 0.0f, -0.0f}}},
    // A DSU server reads as a DualShock 4 does, in g: the negation of SDL's
    // values, so flat, face up, y = -1.
    {"dsu",
     {{"flat", {0, 0.0f, -1.0f, 0.0f}, 0.0f, -0.0f, 1.0f},
      {"triggers up", {0, 0.0f, 0.0f, 1.0f}, 0.0f, -1.0f, -0.0f},
      {"right grip up", {0, -1.0f, 0.0f, 0.0f}, -1.0f, -0.0f, -0.0f}}},
};

TEST(AxisMaps, NamedMapsTurnEachPoseIntoTheTrackerFrame) {
    for (const NamedMapCase& c : namedMapCases) {
        AxisMap map;
        ASSERT_EQ(AxisMap::byName(c.name, map), InputStatus::ok) << c.name;
        for (const Pose& pose : c.poses) {
            const Report mapped = map.apply(pose.source);
            // The one-ulp error of 9.80665f against 9.80665 stays below float
            // resolution at 1 g only if the division happens in double.
            EXPECT_EQ(bitsOf(mapped.x), bitsOf(pose.x)) << c.name << " " << pose.name;
            EXPECT_EQ(bitsOf(mapped.y), bitsOf(pose.y)) << c.name << " " << pose.name;
            EXPECT_EQ(bitsOf(mapped.z), bitsOf(pose.z)) << c.name << " " << pose.name;
        }
    }
}

// Each value divided in double and rounded once, as the page does in
// JavaScript for its devicemotion readings.
TEST(AxisMaps, ValuesAreDividedInDoubleAndRoundedOnce) {
    const AxisMap maps[] = {AxisMap::browser(), AxisMap::sdl()};
    const float values[] = {0.1f, -3.7f, 19.6133f, 1e-40f, 3.4e38f, -0.0f};
    for (const AxisMap& map : maps) {
        for (const float v : values) {
            const Report mapped = map.apply(Report{7, v, 2 * v, -v});
            const float source[] = {v, 2 * v, -v};
            const float got[] = {mapped.x, mapped.y, mapped.z};
            for (int axis = 0; axis < 3; ++axis) {
                const double value = source[map.sourceAxis(axis)];
                const float expected =
                    static_cast<float>((map.sign(axis) < 0 ? -value : value) / standardGravity);
                EXPECT_EQ(bitsOf(got[axis]), bitsOf(expected)) << v << " axis " << axis;
            }
            EXPECT_EQ(mapped.tUs, 7);
        }
    }
}

TEST(AxisMaps, NaNKeepsItsPayloadAndTakesTheSign) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Report mapped = AxisMap::browser().apply(Report{0, nan, 0.0f, nan});
    EXPECT_TRUE(std::isnan(mapped.x) && std::signbit(mapped.x));
    EXPECT_TRUE(std::isnan(mapped.z) && !std::signbit(mapped.z));
}

TEST(AxisMaps, UnknownNamesAreRefused) {
    AxisMap map = AxisMap::sdl();
    for (const char* name : {"", "Remote", "sdl2", "gamepad"}) {
        EXPECT_EQ(AxisMap::byName(name, map), InputStatus::unknownMapName) << name;
    }
    EXPECT_EQ(AxisMap::byName(nullptr, map), InputStatus::unknownMapName);
    EXPECT_EQ(map.sourceAxis(1), 2) << "a refused name leaves the map alone";
}

// The determinant of the matrix that takes source axis sourceAxis[i] with
// sign[i] into tracker axis i, by cofactors.
int determinantOf(const int sourceAxis[3], const int sign[3]) {
    int m[3][3] = {};
    for (int i = 0; i < 3; ++i) {
        m[i][sourceAxis[i]] = sign[i];
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// All 48 signed permutations: the 24 rotations are accepted and map as the
// matrix says, the 24 mirror images are refused with a message saying so.
TEST(AxisMaps, CustomMapsAcceptRotationsAndRefuseMirrors) {
    const int permutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                    {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    int accepted = 0;
    for (const auto& permutation : permutations) {
        for (int signs = 0; signs < 8; ++signs) {
            const int sign[3] = {signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1};
            AxisMap map;
            const InputStatus status = AxisMap::custom(permutation, sign, 4096.0, map);
            if (determinantOf(permutation, sign) < 0) {
                EXPECT_EQ(status, InputStatus::mirroredMap);
                EXPECT_NE(std::string(pexlan_sports::inputStatusMessage(status)).find("mirror"),
                          std::string::npos);
                EXPECT_EQ(map.unitsPerG(), 1.0) << "a refused map leaves the map alone";
                continue;
            }
            ASSERT_EQ(status, InputStatus::ok);
            ++accepted;
            const Report mapped = map.apply(Report{0, 4096.0f, 8192.0f, 12288.0f});
            const float got[3] = {mapped.x, mapped.y, mapped.z};
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(got[axis], static_cast<float>(sign[axis] * (permutation[axis] + 1)));
            }
        }
    }
    EXPECT_EQ(accepted, 24);
}

struct BadCustomCase {
    int sourceAxis[3];
    int sign[3];
    double unitsPerG;
    InputStatus expected;
};

TEST(AxisMaps, CustomMapsRefuseWhatIsNotASignedPermutation) {
    const double inf = std::numeric_limits<double>::infinity();
    const BadCustomCase cases[] = {
        {{0, 0, 2}, {1, 1, 1}, 1.0, InputStatus::notSignedPermutation},
        {{0, 1, 3}, {1, 1, 1}, 1.0, InputStatus::notSignedPermutation},
        {{-1, 1, 2}, {1, 1, 1}, 1.0, InputStatus::notSignedPermutation},
        {{0, 1, 2}, {1, 2, 1}, 1.0, InputStatus::notSignedPermutation},
        {{0, 1, 2}, {1, 0, 1}, 1.0, InputStatus::notSignedPermutation},
        {{0, 1, 2}, {1, 1, 1}, 0.0, InputStatus::badUnitsPerG},
        {{0, 1, 2}, {1, 1, 1}, -9.8, InputStatus::badUnitsPerG},
        {{0, 1, 2}, {1, 1, 1}, inf, InputStatus::badUnitsPerG},
        {{0, 1, 2}, {1, 1, 1}, std::nan(""), InputStatus::badUnitsPerG},
    };
    for (const BadCustomCase& c : cases) {
        AxisMap map;
        EXPECT_EQ(AxisMap::custom(c.sourceAxis, c.sign, c.unitsPerG, map), c.expected);
    }
}

// A source that reports the opposite sign is a convention of its own, not a
// mirror: opposite() negates every mapped value and leaves the rotation as it
// is, and applying it twice gives the map back.
TEST(AxisMaps, OppositeSignNegatesEveryValueOfARotation) {
    const Report report = {3, 1.5f, -2.0f, 9.80665f};
    for (const AxisMap& map : {AxisMap::remote(), AxisMap::browser(), AxisMap::sdl()}) {
        const AxisMap opposite = map.opposite();
        EXPECT_TRUE(opposite.oppositeSign());
        EXPECT_FALSE(opposite.opposite().oppositeSign());
        const Report plain = map.apply(report);
        const Report negated = opposite.apply(report);
        EXPECT_EQ(bitsOf(negated.x), bitsOf(-plain.x));
        EXPECT_EQ(bitsOf(negated.y), bitsOf(-plain.y));
        EXPECT_EQ(bitsOf(negated.z), bitsOf(-plain.z));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(opposite.sign(axis), map.sign(axis)) << "the rotation is kept";
        }
    }
}

struct MapTextCase {  // NOLINT(clang-analyzer-optin.performance.Padding): a table reads better
    const char* text;
    double unitsPerG;
    InputStatus expected;
    int sourceAxis[3];
    int sign[3];
    double expectedUnitsPerG;
    bool opposite;
};

// Names carry their own units; three signed axes take the units given.
TEST(AxisMaps, ParsesNamesAndSignedAxes) {
    const double g = standardGravity;
    const MapTextCase cases[] = {
        {"sdl", 1.0, InputStatus::ok, {0, 2, 1}, {-1, 1, 1}, g, false},
        {"ios", g, InputStatus::ok, {0, 1, 2}, {-1, -1, 1}, 1.0, true},
        {"dsu", g, InputStatus::ok, {0, 2, 1}, {-1, 1, 1}, 1.0, true},
        {"browser:opposite", 1.0, InputStatus::ok, {0, 1, 2}, {-1, -1, 1}, g, true},
        {"-x,+z,+y", g, InputStatus::ok, {0, 2, 1}, {-1, 1, 1}, g, false},
        {"+y,-x,+z", 1.0, InputStatus::ok, {1, 0, 2}, {1, -1, 1}, 1.0, false},
        {"-x,-y,+z:opposite", 1.0, InputStatus::ok, {0, 1, 2}, {-1, -1, 1}, 1.0, true},
        {"+x,+y,-z", 1.0, InputStatus::mirroredMap, {}, {}, 0, false},
        {"+x,+x,+z", 1.0, InputStatus::notSignedPermutation, {}, {}, 0, false},
        {"-x,+z,+y", 0.0, InputStatus::badUnitsPerG, {}, {}, 0, false},
        {"x,y,z", 1.0, InputStatus::badMapText, {}, {}, 0, false},
        {"-x,+z,+y,", 1.0, InputStatus::badMapText, {}, {}, 0, false},
        {"-x;+z;+y", 1.0, InputStatus::badMapText, {}, {}, 0, false},
        {"gamepad", 1.0, InputStatus::badMapText, {}, {}, 0, false},
        {":opposite", 1.0, InputStatus::badMapText, {}, {}, 0, false},
        {"", 1.0, InputStatus::badMapText, {}, {}, 0, false},
    };
    for (const MapTextCase& c : cases) {
        AxisMap map = AxisMap::remote();
        ASSERT_EQ(AxisMap::parse(c.text, c.unitsPerG, map), c.expected) << c.text;
        if (c.expected != InputStatus::ok) {
            EXPECT_EQ(map.unitsPerG(), 1.0) << c.text << ": a refused text leaves the map alone";
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(map.sourceAxis(axis), c.sourceAxis[axis]) << c.text;
            EXPECT_EQ(map.sign(axis), c.sign[axis]) << c.text;
        }
        EXPECT_EQ(map.unitsPerG(), c.expectedUnitsPerG) << c.text;
        EXPECT_EQ(map.oppositeSign(), c.opposite) << c.text;
    }
    AxisMap map;
    EXPECT_EQ(AxisMap::parse(nullptr, 1.0, map), InputStatus::badMapText);
}

// The map in the config is applied before resampling, so grid samples carry
// the tracker's axes.
TEST(AxisMaps, ResamplerAppliesItsMapFirst) {
    ResamplerConfig config;
    config.axes = AxisMap::sdl();
    const std::vector<Report> reports = {{0, 0.0f, 9.80665f, 0.0f}, {20000, 0.0f, 0.0f, -9.80665f}};
    const std::vector<GridSample> out = resampled(config, reports);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].z, 1.0f);
    EXPECT_EQ(out[1].y, -0.5f);
    EXPECT_EQ(out[1].z, 0.5f);
    EXPECT_EQ(out[2].y, -1.0f);
}

}  // namespace
}  // namespace pexlan::input_test
