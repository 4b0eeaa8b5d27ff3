// The game's sinf and cosf: for every float they give the double function's
// result rounded to float, the same bits whichever way they work it out.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Through a volatile double, so that the compiler cannot turn the
// reference back into a call of the float function under test.
float DoubleSin(float x) {
    volatile double d = x;
    return static_cast<float>(std::sin(d));
}
float DoubleCos(float x) {
    volatile double d = x;
    return static_cast<float>(std::cos(d));
}

TEST(FloatMath, SineAndCosineAreTheDoubleFunctionsRoundedToTheBit) {
    // A float in every few hundred from zero to 2 (the small angles, and
    // past the ends of the short ways), each of both signs.
    int checked = 0;
    for (std::uint32_t u = 0; u < std::bit_cast<std::uint32_t>(2.f); u += 613) {
        for (const float x : {std::bit_cast<float>(u), -std::bit_cast<float>(u)}) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(std::sin(x)), std::bit_cast<std::uint32_t>(DoubleSin(x))) << x;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(std::cos(x)), std::bit_cast<std::uint32_t>(DoubleCos(x))) << x;
            ++checked;
        }
    }
    EXPECT_GT(checked, 3'000'000);
    // The ends of the short ways, large angles, and what is not a number.
    const float others[] = {1.5707963f, 1.5707964f, 1.f, std::nextafter(1.f, 2.f), 0x1p-12f, 0x1p-13f,
                            0.f,        -0.f,       3.1415927f, 100.f, 1e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN()};
    for (const float other : others) {
        volatile float v = other;  // not worked out by the compiler
        const float x = v;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::sin(x)), std::bit_cast<std::uint32_t>(DoubleSin(x))) << x;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::cos(x)), std::bit_cast<std::uint32_t>(DoubleCos(x))) << x;
    }
}

}  // namespace
