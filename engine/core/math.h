#pragma once
// Vectors, rotations and colours of the game world, over GLM.
//
// World space: y is up, +z is forward, +x is right; angles are in degrees.
// A yaw of a turns (0, 0, 1) into (sin a, 0, cos a). Euler angles apply roll
// (z), then pitch (x), then yaw (y). This is a left-handed frame.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// RGBA, single precision channels in 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }

    // Packs to 8 bits a channel, rounding to nearest.
    std::uint32_t ToRgba32() const;
    static Color FromRgba32(std::uint32_t rgba);
    Vec4 ToVec4() const { return {r, g, b, a}; }

    friend bool operator==(const Color&, const Color&) = default;
};

Color Lerp(const Color& a, const Color& b, float t);
// `over` drawn with its alpha on an opaque `under`.
Color Composite(const Color& over, const Color& under);

namespace math {
// Relative luminance of an sRGB colour (alpha ignored), 0 for black to 1
// for white, and the contrast ratio of two colours, 1 to 21, as
// readability guidelines measure text on its background.
float RelativeLuminance(const Color& c);
float ContrastRatio(const Color& a, const Color& b);
}  // namespace math

namespace math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.f;
inline constexpr float kRad2Deg = 180.f / kPi;

inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};

// Unit length; a vector shorter than 1e-5 becomes zero rather than NaN.
Vec3 Normalized(const Vec3& v);
Vec2 Normalized(const Vec2& v);
float Magnitude(const Vec3& v);
float Distance(const Vec3& a, const Vec3& b);

// Rotation built from Euler angles in degrees (pitch x, yaw y, roll z),
// applied roll, then pitch, then yaw.
Quat Euler(float pitch, float yaw, float roll);
Quat Euler(const Vec3& degrees);
// The Euler angles of a rotation, each in [0, 360).
Vec3 EulerAngles(const Quat& q);
// EulerAngles(q).y, without the other two.
float Yaw(const Quat& q);

// The rotation that turns +z onto `forward` and keeps `up` up. A zero
// direction gives the identity.
Quat LookRotation(const Vec3& forward, const Vec3& up = kUp);

// Angle in degrees between two rotations.
float Angle(const Quat& a, const Quat& b);
// Angle's two halves: the cosine it works from (of half the angle between
// the two turns, its sign dropped, at most 1), and the angle in degrees for
// such a cosine (none when it is all but 1).
float AngleCosine(const Quat& a, const Quat& b);
float AngleFromCosine(float d);
// Turns `from` towards `to` by at most `maxDegrees`.
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);
// The same, also giving `from` normalised as the turn used it (the same
// as AngleCosine normalises it to).
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees, Quat& unitFrom);
// AngleCosine(a, b) for an `a` normalised already.
float UnitAngleCosine(const Quat& unitA, const Quat& b);
// Spherical interpolation, t clamped to 0..1.
Quat Slerp(const Quat& a, const Quat& b, float t);

// The angle in degrees from `from` to `to` about `axis`, in -180..180,
// positive when turning clockwise seen from the tip of the axis in our frame
// (so +z to +x about +y is +90).
float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis = kUp);
// Unsigned angle between two vectors in degrees.
float AngleBetween(const Vec3& from, const Vec3& to);

float Clamp01(float v);
float Lerp(float a, float b, float t);
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);

// (x, z) of a world point as a planar point.
inline Vec2 XZ(const Vec3& v) { return {v.x, v.z}; }

}  // namespace math
}  // namespace engine
