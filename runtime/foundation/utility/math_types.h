#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Plain single-precision value types. Matrices are stored row by row and act on row vectors
// (p x M): rows 0 to 2 are the x, y and z axes, row 3 the translation.
struct Vector2 {
    float x, y;
};
struct Vector3 {
    float x, y, z;
};
struct Vector4 {
    float x, y, z, w;
};
// w is the scalar part; the identity is (0, 0, 0, 1).
struct Quaternion {
    float x, y, z, w;
};
struct Matrix3x3 {
    float m[3][3];
};
struct Matrix4x4 {
    float m[4][4];
};

// A scene-graph node's transform relative to its parent (60 bytes). The operations live in
// local_transform.cpp.
struct LocalTransform {
    // The point in the transform's parent space.
    static Vector3 transform_point(const LocalTransform &t, const Vector3 &p);
    // `child` applied first, then `parent`: a local transform times its parent's world transform
    // gives the world transform.
    static LocalTransform multiply(const LocalTransform &child, const LocalTransform &parent);
    // Translation row 3, scale the lengths of rows 0-2, rotation the rows divided by them.
    static LocalTransform from_matrix4x4(const Matrix4x4 &m);

    Matrix3x3 rot;
    Vector3 pos;
    Vector3 scale;
};

} // namespace tarrowen
