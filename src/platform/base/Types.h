#pragma once
// Plain value types shared by the whole layer: rectangles, 32-bit ARGB colours, float vectors and
// the 4x4 matrix. Matrices use row vectors (v' = v * M), so a translation lives in row 3.
#include <cmath>
#include <cstdint>

namespace platform {

/// An integer rectangle; right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool operator==(const Rect&) const = default;
};

/// A colour as 0xAARRGGBB.
using Color = std::uint32_t;

constexpr Color makeArgb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (Color(a & 0xFF) << 24) | (Color(r & 0xFF) << 16) | (Color(g & 0xFF) << 8) | Color(b & 0xFF);
}
constexpr unsigned alphaOf(Color c) {
    return (c >> 24) & 0xFF;
}
constexpr unsigned redOf(Color c) {
    return (c >> 16) & 0xFF;
}
constexpr unsigned greenOf(Color c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned blueOf(Color c) {
    return c & 0xFF;
}

/// A colour from float channels in 0..1 (clamped), rounded to the nearest byte.
inline Color colorFromFloats(float a, float r, float g, float b) {
    auto to8 = [](float v) {
        v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
        return unsigned(v * 255.f + 0.5f);
    };
    return makeArgb(to8(a), to8(r), to8(g), to8(b));
}

struct Vec2 {
    float x = 0, y = 0;
    constexpr bool operator==(const Vec2&) const = default;
};
struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr bool operator==(const Vec3&) const = default;
};
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vec4&) const = default;
};

/// A quaternion (x, y, z, w).
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

/// A 4x4 matrix, m[row][column], used with row vectors.
struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix identity() { return Matrix{}; }
    static Matrix scaling(float sx, float sy, float sz = 1.f);
    static Matrix translation(float tx, float ty, float tz = 0.f);
    static Matrix rotationQuaternion(const Quat& q);

    Matrix operator*(const Matrix& o) const;
    bool operator==(const Matrix& o) const;

    /// Transforms the point (x, y, 0, 1) and returns x and y (w is taken as 1: affine use).
    Vec2 transformPoint(float x, float y) const;
    Vec3 transformCoord(const Vec3& v) const;
    /// The inverse, or false when the matrix is singular.
    bool inverse(Matrix& out) const;
};

/// The quaternion of a yaw (about y), pitch (about x) and roll (about z), applied roll, pitch, yaw.
Quat quaternionYawPitchRoll(float yaw, float pitch, float roll);

/// The transformation  Msc^-1 * Msr^-1 * Ms * Msr * Msc * Mrc^-1 * Mr * Mrc * Mt  in the order a sprite
/// transform is built: scale about a centre with a scaling rotation, rotate about a centre,
/// translate. Null arguments are identity parts.
Matrix transformation(const Vec3* scalingCenter, const Quat* scalingRotation, const Vec3* scaling,
                      const Vec3* rotationCenter, const Quat* rotation, const Vec3* translation);

/// The 2D form: scaling about a centre (no scaling rotation), rotation about a centre by an angle,
/// translation.
Matrix transformation2D(const Vec2* scalingCenter, float scalingRotation, const Vec2* scaling,
                        const Vec2* rotationCenter, float rotation, const Vec2* translation);

} // namespace platform
