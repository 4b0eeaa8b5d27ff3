#include "engine/core/math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {
std::uint32_t Channel(float c) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.f, 1.f) * 255.f));
}
}  // namespace

std::uint32_t Color::ToRgba32() const {
    return (Channel(r) << 24) | (Channel(g) << 16) | (Channel(b) << 8) | Channel(a);
}

Color Color::FromRgba32(std::uint32_t rgba) {
    return {((rgba >> 24) & 0xff) / 255.f, ((rgba >> 16) & 0xff) / 255.f, ((rgba >> 8) & 0xff) / 255.f,
            (rgba & 0xff) / 255.f};
}

Color Composite(const Color& over, const Color& under) {
    const float a = std::clamp(over.a, 0.f, 1.f);
    return {over.r * a + under.r * (1 - a), over.g * a + under.g * (1 - a), over.b * a + under.b * (1 - a), 1};
}

namespace math {

float RelativeLuminance(const Color& c) {
    auto lin = [](float v) {
        v = std::clamp(v, 0.f, 1.f);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float ContrastRatio(const Color& a, const Color& b) {
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace math

Color Lerp(const Color& a, const Color& b, float t) {
    t = math::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace math {

Vec3 Normalized(const Vec3& v) {
    float m = glm::length(v);
    return m > 1e-5f ? v / m : Vec3(0);
}

Vec2 Normalized(const Vec2& v) {
    float m = glm::length(v);
    return m > 1e-5f ? v / m : Vec2(0);
}

float Magnitude(const Vec3& v) { return glm::length(v); }
float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

namespace {
// angleAxis(degrees, axis) for a unit axis along x, y or z. Most rotations
// turn about one axis and leave the other two angles at zero, whose turn is
// exactly (1, 0, 0, 0): that one is given without its sine and cosine.
// Only +0 takes the short way; -0 gives negative zeros, kept as they were.
Quat AxisTurn(float degrees, const Vec3& axis) {
    if (degrees == 0.f && !std::signbit(degrees)) return Quat(1, 0, 0, 0);
    return glm::angleAxis(degrees * kDeg2Rad, axis);
}

// The pitch's turn of the last call: characters that are down are tipped
// forward by the same pitch every frame.
Quat PitchTurn(float degrees) {
    thread_local float last = 0.f;
    thread_local Quat turn(1, 0, 0, 0);
    if (std::bit_cast<std::uint32_t>(degrees) != std::bit_cast<std::uint32_t>(last)) {
        turn = AxisTurn(degrees, Vec3(1, 0, 0));
        last = degrees;
    }
    return turn;
}
}  // namespace

Quat Euler(float pitch, float yaw, float roll) {
    Quat qy = AxisTurn(yaw, Vec3(0, 1, 0));
    Quat qx = PitchTurn(pitch);
    Quat qz = AxisTurn(roll, Vec3(0, 0, 1));
    return qy * qx * qz;
}

Quat Euler(const Vec3& d) { return Euler(d.x, d.y, d.z); }

namespace {
float Wrap360(float a) {
    a = std::fmod(a, 360.f);
    if (a < 0) a += 360.f;
    if (a >= 360.f) a -= 360.f;
    return a;
}
}  // namespace

Vec3 EulerAngles(const Quat& qIn) {
    // R = Ry(yaw) * Rx(pitch) * Rz(roll). With m = R as rows:
    //   m[1][2] = -sin(pitch)
    //   m[0][2] =  sin(yaw) cos(pitch),  m[2][2] = cos(yaw) cos(pitch)
    //   m[1][0] =  cos(pitch) sin(roll), m[1][1] = cos(pitch) cos(roll)
    Quat q = glm::normalize(qIn);
    glm::mat3 c = glm::mat3_cast(q);  // column major: c[col][row]
    auto m = [&](int row, int col) { return c[col][row]; };
    float sp = -m(1, 2);
    sp = std::clamp(sp, -1.f, 1.f);
    float pitch = std::asin(sp);
    float yaw, roll;
    if (std::abs(sp) < 0.9999f) {
        yaw = std::atan2(m(0, 2), m(2, 2));
        roll = std::atan2(m(1, 0), m(1, 1));
    } else {
        // Gimbal lock: fold roll into yaw.
        yaw = std::atan2(-m(2, 0), m(0, 0));
        roll = 0;
    }
    return {Wrap360(pitch * kRad2Deg), Wrap360(yaw * kRad2Deg), Wrap360(roll * kRad2Deg)};
}

float Yaw(const Quat& qIn) {
    // The yaw of EulerAngles, worked out alone.
    Quat q = glm::normalize(qIn);
    glm::mat3 c = glm::mat3_cast(q);
    auto m = [&](int row, int col) { return c[col][row]; };
    float sp = -m(1, 2);
    sp = std::clamp(sp, -1.f, 1.f);
    const float yaw = std::abs(sp) < 0.9999f ? std::atan2(m(0, 2), m(2, 2)) : std::atan2(-m(2, 0), m(0, 0));
    return Wrap360(yaw * kRad2Deg);
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = Normalized(forward);
    if (f == Vec3(0)) return Quat(1, 0, 0, 0);
    Vec3 r = glm::cross(up, f);
    float length = glm::length(r);
    if (length < 1e-6f) {
        // Looking straight up or down: pick any right vector.
        r = glm::cross(Vec3(0, 0, 1), f);
        length = glm::length(r);
        if (length < 1e-6f) {
            r = glm::cross(Vec3(1, 0, 0), f);
            length = glm::length(r);
        }
    }
    // glm::normalize(r), with the length already at hand: r times one over
    // the square root of its dot product with itself.
    r = r * (1.f / length);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

float AngleCosine(const Quat& a, const Quat& b) { return UnitAngleCosine(glm::normalize(a), b); }

float UnitAngleCosine(const Quat& unitA, const Quat& b) {
    return std::min(std::abs(glm::dot(unitA, glm::normalize(b))), 1.f);
}

float AngleFromCosine(float d) { return d > 1.f - 1e-6f ? 0.f : 2.f * std::acos(d) * kRad2Deg; }

float Angle(const Quat& a, const Quat& b) { return AngleFromCosine(AngleCosine(a, b)); }

Quat Slerp(const Quat& a, const Quat& b, float t) {
    return glm::normalize(glm::slerp(glm::normalize(a), glm::normalize(b), Clamp01(t)));
}

namespace {
// The sine of a step's share of the arc. A runner turning at its full rate
// turns by the same few angles step after step (the step's whole turn, to
// within a last bit or two): their sines are remembered by the angle's bits.
float StepSine(float x) {
    struct Known {
        std::uint32_t bits;
        float sine;
    };
    constexpr int kKnown = 8;
    thread_local Known known[kKnown] = {};
    thread_local int filled = 0, next = 0;
    const auto bits = std::bit_cast<std::uint32_t>(x);
    for (int i = 0; i < filled; ++i)
        if (known[i].bits == bits) return known[i].sine;
    const float sine = std::sin(x);
    known[next] = {bits, sine};
    next = (next + 1) % kKnown;
    if (filled < kKnown) ++filled;
    return sine;
}
}  // namespace

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    Quat unitFrom;
    return RotateTowards(from, to, maxDegrees, unitFrom);
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees, Quat& unitFrom) {
    // Angle(from, to), then Slerp(from, to, maxDegrees / angle), sharing the
    // normalised ends and the arc cosine: the same numbers in the same order.
    const Quat a = unitFrom = glm::normalize(from), b = glm::normalize(to);
    const float cosTheta = glm::dot(a, b);
    const float d = std::min(std::abs(cosTheta), 1.f);
    if (d > 1.f - 1e-6f) return to;  // no angle between them
    const float half = std::acos(d);
    const float angle = 2.f * half * kRad2Deg;
    if (angle == 0.f) return to;
    const float t = Clamp01(std::min(1.f, maxDegrees / angle));
    // What the library's slerp does from here: the short way round, and
    // never the straight blend, as d is well below 1.
    const Quat z = cosTheta < 0.f ? -b : b;
    return glm::normalize((std::sin((1.f - t) * half) * a + StepSine(t * half) * z) / std::sin(half));
}

float AngleBetween(const Vec3& from, const Vec3& to) {
    float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denom < 1e-15f) return 0.f;
    float d = std::clamp(glm::dot(from, to) / denom, -1.f, 1.f);
    return std::acos(d) * kRad2Deg;
}

float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
    float unsignedAngle = AngleBetween(from, to);
    // cross(+z, +x) = +y, so a clockwise turn seen from above is positive.
    return glm::dot(axis, glm::cross(from, to)) < 0 ? -unsignedAngle : unsignedAngle;
}

float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
float InverseLerp(float a, float b, float v) { return a == b ? 0.f : Clamp01((v - a) / (b - a)); }
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    Vec3 d = target - current;
    float dist = glm::length(d);
    if (dist <= maxDelta || dist == 0.f) return target;
    return current + d / dist * maxDelta;
}

}  // namespace math
}  // namespace engine
