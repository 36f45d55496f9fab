// The portable float conversions the WebAssembly module reads and writes
// recordings with, where its standard library has no std::from_chars or
// std::to_chars for floats, against those standard ones: the same text and
// the same bits, for every kind of float and number text.
#include "portable_charconv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace pexlan::tools {
namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Floats of every kind: a spread of random bit patterns, every power of two,
// runs of neighbours around values where the shortest text changes form,
// and the ends of the range.
std::vector<float> floatsOfEveryKind() {
    std::vector<float> floats = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    std::uint64_t state = 0x2545f4914f6cdd1du;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        floats.push_back(floatOf(static_cast<std::uint32_t>(state)));
    }
    for (int exponent = -149; exponent <= 127; ++exponent) {
        floats.push_back(std::ldexp(1.0f, exponent));
    }
    for (const float centre : {1.0f, 0.1f, 1e-4f, 1e-5f, 9.80665f, 1e8f, 1.2345679e8f, 1e16f}) {
        float f = centre;
        for (int i = 0; i < 200; ++i, f = std::nextafter(f, 0.0f)) {
            floats.push_back(f);
            floats.push_back(-f);
        }
    }
    return floats;
}

TEST(PortableCharconv, WritesFloatsAsToCharsDoes) {
    for (const float value : floatsOfEveryKind()) {
        if (std::isnan(value)) {
            continue;
        }
        char expected[32];
        char written[32];
        const std::string standard(expected,
                                   std::to_chars(expected, expected + sizeof expected, value).ptr);
        const std::string portable(written, portable::toChars(written, value));
        ASSERT_EQ(portable, standard) << std::hex << bitsOf(value);
    }
}

// The bits of a float or a double, to compare -0 with 0 and NaNs exactly.
template <typename Real>
auto bitsOfReal(Real value) {
    std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t> bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <typename Real>
void expectSameReading(const std::string& text) {
    Real expected = 7;
    Real read = 7;
    const char* end = text.data() + text.size();
    const std::from_chars_result standard = std::from_chars(text.data(), end, expected);
    const portable::FromCharsResult result = portable::fromChars(text.data(), end, read);
    ASSERT_EQ(result.ptr - text.data(), standard.ptr - text.data()) << text;
    ASSERT_EQ(result.ec, standard.ec) << text;
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(read)) << text;
        EXPECT_EQ(std::signbit(read), std::signbit(expected)) << text;
    } else {
        EXPECT_EQ(bitsOfReal(read), bitsOfReal(expected)) << text;
    }
}

TEST(PortableCharconv, ReadsNumbersAsFromCharsDoes) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "1e-40",
                                      "1e-46",
                                      "7e-46",
                                      "1e-45",
                                      "3.4028235e38",
                                      "3.4028236e38",
                                      "1e39",
                                      "1e309",
                                      "1e-330",
                                      "nan",
                                      "-nan",
                                      "NaN(abc)",
                                      "nan(",
                                      "nan()",
                                      "infinity",
                                      "-InF",
                                      "infinit",
                                      "0x1p0",
                                      "1e",
                                      "1e+",
                                      ".5",
                                      "5.",
                                      ".",
                                      "-",
                                      "",
                                      "+1",
                                      "1.2.3",
                                      "12e3x",
                                      "0.000001",
                                      "123456789012345678901234567890",
                                      "1e-5",
                                      "2.5e-1,9",
                                      "  1",
                                      "e5",
                                      "-.5e-2"};
    for (const float value : floatsOfEveryKind()) {
        char text[32];
        texts.emplace_back(text, std::to_chars(text, text + sizeof text, value).ptr);
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        expectSameReading<float>(text);
        expectSameReading<double>(text);
    }
}

}  // namespace
}  // namespace pexlan::tools
