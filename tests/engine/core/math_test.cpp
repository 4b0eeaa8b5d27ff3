/*
 * Checks rotation, angle and colour arithmetic in two styles. Some tests compare with answers
 * known by hand, within a small tolerance. Others rebuild the result by a plain, slower route and
 * demand exactly equal floats, so a faster implementation cannot drift from it. Angles go in and
 * come out in degrees, and directions are tested by turning a forward or up vector with the
 * quaternion.
 */
#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace engine;

namespace {
void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, YawTurnsForwardTowardsPlusX) {
    ExpectVec(math::Euler(0, 90, 0) * math::kForward, {1, 0, 0});
    ExpectVec(math::Euler(0, 30, 0) * math::kForward, {std::sin(30 * math::kDeg2Rad), 0, std::cos(30 * math::kDeg2Rad)});
    // Positive pitch tips the nose down.
    ExpectVec(math::Euler(90, 0, 0) * math::kForward, {0, -1, 0});
}

TEST(Math, EulerRoundTrip) {
    // Different angle triples can describe one rotation, so the returned angles are not compared
    // with the input here. Forward and up together pin a rotation down completely, roll included.
    const Vec3 cases[] = {{10, 0, 0}, {0, 250, 0}, {10, 45, 0}, {350, 123, 20}, {30, 300, 5}};
    for (const Vec3& e : cases) {
        Vec3 back = math::EulerAngles(math::Euler(e));
        ExpectVec(math::Euler(back) * math::kForward, math::Euler(e) * math::kForward);
        ExpectVec(math::Euler(back) * math::kUp, math::Euler(e) * math::kUp);
        for (int i = 0; i < 3; ++i) {
            // Angles come back in the range 0 up to but not including 360, so a pitch of 350 must
            // not return as -10.
            EXPECT_GE(back[i], 0.f);
            EXPECT_LT(back[i], 360.f);
        }
    }
    ExpectVec(math::EulerAngles(math::Euler(10, 45, 0)), {10, 45, 0}, 1e-3f);
}

TEST(Math, YawAloneIsTheYawOfTheEulerAnglesToTheBit) {
    // Pitches of 90 and 270 look straight along the vertical, where yaw and roll turn about the
    // same line; zeros of both signs and angles past 90 are here too.
    const Vec3 cases[] = {{10, 0, 0},   {0, 250, 0}, {10, 45, 0},    {350, 123, 20}, {90, 30, 0},
                          {270, 10, 5}, {-0.f, 0, 0}, {10, -0.f, 0}, {179, 359, 181}};
    for (const Vec3& e : cases) {
        SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
        const Quat q = math::Euler(e);
        EXPECT_EQ(math::Yaw(q), math::EulerAngles(q).y);
        // A quaternion that is not of unit length must still take the same route through both
        // functions.
        const Quat unnormalised = q * 1.5f;
        EXPECT_EQ(math::Yaw(unnormalised), math::EulerAngles(unnormalised).y);
    }
}

TEST(Math, EulerGivesTheSameTurnWhateverPitchCameBefore) {
    // The pitch's turn of one call is kept for the next: a change of pitch,
    // or of its zero's sign, must not reuse it.
    auto direct = [](float p, float y, float r) {
        // Positive zero gives the exact identity, but negative zero goes through angleAxis, which
        // leaves a negative zero in the result.
        auto turn = [](float d, const Vec3& axis) {
            return d == 0.f && !std::signbit(d) ? Quat(1, 0, 0, 0) : glm::angleAxis(d * math::kDeg2Rad, axis);
        };
        // Applied to a vector from right to left: roll first, then pitch, then yaw.
        return turn(y, {0, 1, 0}) * turn(p, {1, 0, 0}) * turn(r, {0, 0, 1});
    };
    // The order matters: pitch 10 repeats under a new yaw, -0 is followed by 0, -10 by 10, and the
    // last case repeats the one before it.
    const Vec3 cases[] = {{10, 20, 0}, {10, 80, 0}, {-0.f, 5, 0}, {0, 5, 0}, {-10, 5, 3}, {10, 5, 3}, {10, 5, 3}};
    for (const Vec3& e : cases) {
        const Quat q = math::Euler(e.x, e.y, e.z), want = direct(e.x, e.y, e.z);
        for (int i = 0; i < 4; ++i) {
            // Float equality takes -0 and 0 as equal, so the sign needs its own check.
            EXPECT_EQ(std::signbit(q[i]), std::signbit(want[i])) << i;
            EXPECT_EQ(q[i], want[i]) << i;
        }
    }
}

TEST(Math, RotateTowardsIsTheLimitedSlerpToTheBit) {
    // Worked out in one go, it must give what Angle and Slerp give.
    const Vec3 from[] = {{0, 0, 0}, {10, 30, 0}, {350, 123, 20}, {10, 200, 3}, {0, 359.9f, 0}};
    const Vec3 to[] = {{0, 90, 0}, {0, 31, 0}, {10, 30, 0.001f}, {80, 10, 170}, {0, 0.1f, 0}, {0, 180, 0}};
    for (const Vec3& f : from)
        for (const Vec3& t : to)
            for (float limit : {14.f, 4.f, 0.5f, 200.f}) {
                const Quat a = math::Euler(f), b = math::Euler(t);
                // The negated quaternion is the same rotation with every sign flipped, and the
                // doubled one is not of unit length.
                for (const Quat& bb : {b, -b, b * 2.f}) {
                    const float angle = math::Angle(a, bb);
                    // The limit becomes a fraction of the whole turn: 14 degrees of a 90 degree
                    // turn is about 0.156, and a limit of 200 is capped at 1. A zero angle returns
                    // the target without dividing by it.
                    const Quat want = angle == 0.f ? bb : math::Slerp(a, bb, std::min(1.f, limit / angle));
                    const Quat got = math::RotateTowards(a, bb, limit);
                    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], want[i]);
                }
            }
}

TEST(Math, LookRotationTurnsForwardOntoDirection) {
    const Vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 0, 1}, {-3, 0, 0.5f}, {0.2f, 0.9f, 0.1f}};
    for (const Vec3& d : dirs) {
        Quat q = math::LookRotation(d);
        ExpectVec(q * math::kForward, math::Normalized(d));
        EXPECT_GE((q * math::kUp).y, 0.f);
    }
    ExpectVec(math::EulerAngles(math::LookRotation({1, 0, 0})), {0, 90, 0}, 1e-3f);
    // A zero direction gives no rotation.
    ExpectVec(math::LookRotation({0, 0, 0}) * math::kForward, math::kForward);
}

TEST(Math, LookRotationIsTheNormalisedFrameTurnToTheBit) {
    // The turn of the frame (right, up, forward) built the plain way with
    // the library's normalize, for headings all round, tipped up and down,
    // straight up and down, with zeros of both signs.
    auto plain = [](const Vec3& forward) {
        const Vec3 f = math::Normalized(forward);
        if (f == Vec3(0)) return Quat(1, 0, 0, 0);
        // Straight up or down this cross product vanishes, so the z axis stands in for up. For (0,
        // 1, 0) that gives right (-1, 0, 0).
        Vec3 r = glm::cross(math::kUp, f);
        if (glm::length(r) < 1e-6f) {
            r = glm::cross(Vec3(0, 0, 1), f);
            if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
        }
        r = glm::normalize(r);
        return glm::normalize(glm::quat_cast(glm::mat3(r, glm::cross(f, r), f)));
    };
    // The last direction leans by only 1e-7, under the 1e-6 threshold, so it takes the vertical
    // branch without being exactly vertical.
    std::vector<Vec3> dirs = {{0, 1, 0}, {0, -1, 0}, {-0.f, 1, -0.f}, {0, 0, -0.f}, {-0.f, 0, 1}, {1e-7f, 1, 0}};
    // Half-degree steps make one full circle, and horizontal lengths from 1 to 7 vary the tilt
    // that each height gives.
    for (int i = 0; i < 720; ++i) {
        const float a = static_cast<float>(i) * 0.5f * math::kDeg2Rad;
        for (const float y : {0.f, -0.f, 0.3f, -2.f, 1e-4f})
            dirs.push_back({std::sin(a) * (1 + i % 7), y, std::cos(a) * (1 + i % 7)});
    }
    for (const Vec3& d : dirs) {
        const Quat got = math::LookRotation(d), want = plain(d);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(std::bit_cast<std::uint32_t>(got[k]), std::bit_cast<std::uint32_t>(want[k]))
            << d.x << " " << d.y << " " << d.z;
    }
}

TEST(Math, RotateTowardsIsLimitedAndReaches) {
    Quat a = math::Euler(0, 0, 0), b = math::Euler(0, 90, 0);
    EXPECT_NEAR(math::Angle(a, math::RotateTowards(a, b, 14)), 14, 1e-2);
    EXPECT_NEAR(math::Angle(math::RotateTowards(a, b, 200), b), 0, 1e-2);
    EXPECT_NEAR(math::Angle(a, math::Slerp(a, b, 0.5f)), 45, 1e-2);
}

TEST(Math, SignedAngleAndNormalized) {
    EXPECT_NEAR(math::SignedAngle({0, 0, 1}, {1, 0, 0}), 90, 1e-3);
    EXPECT_NEAR(math::SignedAngle({0, 0, 1}, {-1, 0, 0}), -90, 1e-3);
    EXPECT_NEAR(math::SignedAngle({1, 0, 0}, {1, 0, 0}), 0, 1e-3);
    // A zero vector stays zero instead of turning into NaN through a division by its length.
    ExpectVec(math::Normalized(Vec3(0)), Vec3(0));
    ExpectVec(math::Normalized(Vec3(3, 0, 4)), {0.6f, 0, 0.8f});
}

TEST(Math, ColorPacksToBytes) {
    // Half of 255 is 127.5, which must round up to 0x80. Red sits in the highest byte and alpha in
    // the lowest.
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f, 1).ToRgba32(), 0x808080ffu);
    EXPECT_EQ(Color::FromRgba32(0xff000080u).r, 1.f);
}

// Contrast as readability guidelines measure it: black on white is 21:1,
// a colour on itself 1:1, mid grey on white about 3.98:1; translucent
// colours are laid over what is under them first.
TEST(ColourContrast, Ratios) {
    using engine::Color;
    struct Case {
        Color a, b;
        float ratio;
    };
    // Mid grey has a linear luminance of about 0.214, so against white the ratio is 1.05 / 0.264,
    // or 3.98. Half-transparent black over white composites to that same grey.
    const Case cases[] = {{Color::Black(), Color::White(), 21.f},
                          {Color::White(), Color::White(), 1.f},
                          {Color(0.5f, 0.5f, 0.5f), Color::White(), 3.98f},
                          {engine::Composite(Color(0, 0, 0, 0.5f), Color::White()), Color::White(), 3.98f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(engine::math::ContrastRatio(c.a, c.b), c.ratio, 0.02f);
        // Swapping the colours must not change the ratio.
        EXPECT_NEAR(engine::math::ContrastRatio(c.b, c.a), c.ratio, 0.02f);
    }
}
