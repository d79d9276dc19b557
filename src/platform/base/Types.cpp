/*
 * Builds and combines 4x4 transforms for row vectors and applies them to points. The builders
 * start from the identity that a default Matrix holds, and in a product the left matrix acts
 * first. transformation chains these pieces in a fixed order, and transformation2D lifts its flat
 * arguments into the same chain. Rotations pass through quaternions, which need unit length
 * because nothing here normalises them.
 */
#include "platform/base/Types.h"

namespace platform {

Matrix Matrix::scaling(float sx, float sy, float sz) {
    Matrix r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

Matrix Matrix::translation(float tx, float ty, float tz) {
    Matrix r;
    r.m[3][0] = tx;
    r.m[3][1] = ty;
    r.m[3][2] = tz;
    return r;
}

Matrix Matrix::rotationQuaternion(const Quat& q) {
    Matrix r;
    // A quarter turn about z has z = w = 0.7071, so zz and wz are 0.5: row 0 becomes (0, 1, 0) and
    // the point (1, 0) goes to (0, 1).
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0][0] = 1 - 2 * (yy + zz);
    r.m[0][1] = 2 * (xy + wz);
    r.m[0][2] = 2 * (xz - wy);
    r.m[1][0] = 2 * (xy - wz);
    r.m[1][1] = 1 - 2 * (xx + zz);
    r.m[1][2] = 2 * (yz + wx);
    r.m[2][0] = 2 * (xz + wy);
    r.m[2][1] = 2 * (yz - wx);
    r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

Matrix Matrix::operator*(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

bool Matrix::operator==(const Matrix& o) const {
    // Exact comparison without tolerance: equal transforms reached by different arithmetic may
    // differ, and a matrix holding NaN is not equal even to itself.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

Vec2 Matrix::transformPoint(float x, float y) const {
    return {x * m[0][0] + y * m[1][0] + m[3][0], x * m[0][1] + y * m[1][1] + m[3][1]};
}

Vec3 Matrix::transformCoord(const Vec3& v) const {
    const float x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0];
    const float y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1];
    const float z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2];
    const float w = v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + m[3][3];
    // A zero w cannot be divided by, so the undivided coordinates are returned; affine matrices
    // give w = 1.
    if (w == 0.f)
        return {x, y, z};
    return {x / w, y / w, z / w};
}

bool Matrix::inverse(Matrix& out) const {
    // Gauss-Jordan elimination with partial pivoting on an augmented copy.
    double a[4][8];
    // Working on a copy leaves out untouched on failure and lets out be this same matrix; double
    // limits the rounding.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = (i == j) ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest entry left in the column avoids dividing by a zero or tiny pivot
        // while a better one lies below.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // The limit is absolute, not relative to the matrix: a uniform scale of 1e-13 is reported
        // as singular.
        if (std::fabs(a[p][c]) < 1e-12)
            return false;
        if (p != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[p][j], a[c][j]);
        const double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            // Saved first, because the loop overwrites a[r][c] at j == c while later columns still
            // need the factor.
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = float(a[i][j + 4]);
    return true;
}

Quat quaternionYawPitchRoll(float yaw, float pitch, float roll) {
    // Quaternions carry half angles; with roll alone this leaves z = sin(roll / 2) and w =
    // cos(roll / 2).
    const float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
    const float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
    const float cr = std::cos(roll * 0.5f), sr = std::sin(roll * 0.5f);
    Quat q;
    q.x = cy * sp * cr + sy * cp * sr;
    q.y = sy * cp * cr - cy * sp * sr;
    q.z = cy * cp * sr - sy * sp * cr;
    q.w = cy * cp * cr + sy * sp * sr;
    return q;
}

namespace {
Matrix translationOf(const Vec3* v, float sign) {
    return v ? Matrix::translation(sign * v->x, sign * v->y, sign * v->z) : Matrix{};
}
Matrix conjugateRotation(const Quat* q) {
    if (!q)
        return Matrix{};
    // For a unit quaternion the conjugate is the inverse rotation, which spares a general matrix
    // inversion.
    Quat c{-q->x, -q->y, -q->z, q->w};
    return Matrix::rotationQuaternion(c);
}
} // namespace

Matrix transformation(const Vec3* scalingCenter, const Quat* scalingRotation, const Vec3* scaling,
                      const Vec3* rotationCenter, const Quat* rotation, const Vec3* translation) {
    const Matrix msc = translationOf(scalingCenter, 1.f);
    const Matrix mscInv = translationOf(scalingCenter, -1.f);
    const Matrix msr = scalingRotation ? Matrix::rotationQuaternion(*scalingRotation) : Matrix{};
    const Matrix msrInv = conjugateRotation(scalingRotation);
    const Matrix ms = scaling ? Matrix::scaling(scaling->x, scaling->y, scaling->z) : Matrix{};
    const Matrix mrc = translationOf(rotationCenter, 1.f);
    const Matrix mrcInv = translationOf(rotationCenter, -1.f);
    const Matrix mr = rotation ? Matrix::rotationQuaternion(*rotation) : Matrix{};
    const Matrix mt = translationOf(translation, 1.f);
    // The factors apply from left to right. With scaling 2 about centre (10, 0) and nothing else,
    // x = 12 moves to 2, doubles to 4 and returns to 14.
    return mscInv * msrInv * ms * msr * msc * mrcInv * mr * mrc * mt;
}

Matrix transformation2D(const Vec2* scalingCenter, float scalingRotation, const Vec2* scaling,
                        const Vec2* rotationCenter, float rotation, const Vec2* translation) {
    Vec3 sc, s, rc, t;
    Quat sr = quaternionYawPitchRoll(0, 0, scalingRotation / 1.f);
    Quat r = quaternionYawPitchRoll(0, 0, rotation);
    if (scalingCenter)
        sc = {scalingCenter->x, scalingCenter->y, 0};
    // z is scaled by 1, since 0 would flatten it and make the matrix singular.
    if (scaling)
        s = {scaling->x, scaling->y, 1};
    if (rotationCenter)
        rc = {rotationCenter->x, rotationCenter->y, 0};
    if (translation)
        t = {translation->x, translation->y, 0};
    // Absent parts must go on as null: s still holds zeros then, and passing it would scale
    // everything to nothing.
    return transformation(scalingCenter ? &sc : nullptr, &sr, scaling ? &s : nullptr,
                          rotationCenter ? &rc : nullptr, &r, translation ? &t : nullptr);
}

} // namespace platform
