/*
 * Supplies the small value types that the rest of the layer computes with. A PxTransform rotates
 * by its quaternion and then adds its position, and products apply the right-hand operand first.
 * The rotation code expects unit quaternions and does not normalise them. PxFlags wraps an integer
 * so that bits of different enums cannot be mixed by accident.
 */
#pragma once

// Vector, quaternion, transform and bounds types of the physics layer.
#include <cmath>
#include <cstdint>

namespace physx {

using PxU8 = uint8_t;
using PxI16 = int16_t;
using PxU16 = uint16_t;
using PxI32 = int32_t;
using PxU32 = uint32_t;
using PxU64 = uint64_t;
using PxReal = float;
using PxF32 = float;

// The enumerator hides the type of the same name, which is why the constructors below must spell
// the type as "enum PxIdentity".
enum PxIdentity { PxIdentity };

struct PxVec3 {
    PxReal x = 0, y = 0, z = 0;
    PxVec3() = default;
    PxVec3(PxReal a, PxReal b, PxReal c) : x(a), y(b), z(c) {}
    // Explicit, so a lone number cannot silently turn into a vector with three equal components.
    explicit PxVec3(PxReal v) : x(v), y(v), z(v) {}
    PxVec3 operator+(const PxVec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    PxVec3 operator-(const PxVec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(PxReal s) const { return {x * s, y * s, z * s}; }
    PxVec3 &operator+=(const PxVec3 &o) { return *this = *this + o; }
    PxReal dot(const PxVec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    PxVec3 cross(const PxVec3 &o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    PxReal magnitudeSquared() const { return dot(*this); }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    PxVec3 multiply(const PxVec3 &o) const { return {x * o.x, y * o.y, z * o.z}; }
    // Exact comparison without a tolerance: results that differ by rounding are unequal, and a NaN
    // component makes a vector unequal even to itself.
    bool operator==(const PxVec3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

struct PxQuat {
    PxReal x = 0, y = 0, z = 0, w = 1;
    PxQuat() = default;
    explicit PxQuat(enum PxIdentity) {}
    PxQuat(PxReal a, PxReal b, PxReal c, PxReal d) : x(a), y(b), z(c), w(d) {}
    // Rotation by `angle` radians about the unit axis.
    PxQuat(PxReal angle, const PxVec3 &axis) {
        // Half the angle is used because rotating a vector applies the quaternion twice, once from
        // each side. A quarter turn about z gives (0, 0, 0.707, 0.707).
        PxReal s = std::sin(angle * 0.5f);
        x = axis.x * s, y = axis.y * s, z = axis.z * s, w = std::cos(angle * 0.5f);
    }
    // The product turns by q first and by this quaternion second, so the order of the operands
    // matters.
    PxQuat operator*(const PxQuat &q) const {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    PxVec3 rotate(const PxVec3 &v) const {
        PxVec3 q(x, y, z);
        // Gives q v q* without two full quaternion products, for unit length only. For a quarter
        // turn about z and v = (1, 0, 0), t is (0, 1.414, 0), t * w is (0, 1, 0) and q.cross(t) is
        // (-1, 0, 0), which sum to (0, 1, 0).
        PxVec3 t = q.cross(v) * 2.0f;
        return v + t * w + q.cross(t);
    }
    // The conjugate equals the inverse only at unit length.
    PxVec3 rotateInv(const PxVec3 &v) const { return getConjugate().rotate(v); }
    PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    bool operator==(const PxQuat &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct PxTransform {
    PxQuat q;
    PxVec3 p;
    PxTransform() = default;
    explicit PxTransform(enum PxIdentity) {}
    explicit PxTransform(const PxVec3 &position) : p(position) {}
    explicit PxTransform(const PxQuat &rotation) : q(rotation) {}
    PxTransform(const PxVec3 &position, const PxQuat &rotation) : q(rotation), p(position) {}
    PxTransform(PxReal x, PxReal y, PxReal z) : p(x, y, z) {}
    // Maps src from this transform's local frame to its parent frame; the braces fill the
    // constructor that takes position first, although q is declared first.
    PxTransform transform(const PxTransform &src) const { return {q.rotate(src.p) + p, q * src.q}; }
    PxVec3 transform(const PxVec3 &v) const { return q.rotate(v) + p; }
    // The negated position must be turned back too. For p = (1, 0, 0) and a quarter turn about z
    // the inverse position is (0, 1, 0), which takes p back to the origin.
    PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    PxTransform operator*(const PxTransform &o) const { return transform(o); }
    bool operator==(const PxTransform &o) const { return q == o.q && p == o.p; }
};

struct PxBounds3 {
    PxVec3 minimum, maximum;
    PxBounds3() = default;
    PxBounds3(const PxVec3 &lo, const PxVec3 &hi) : minimum(lo), maximum(hi) {}
    bool intersects(const PxBounds3 &b) const {
        // Tests for a gap on each axis and negates the result, so boxes that merely touch count as
        // intersecting.
        return !(b.minimum.x > maximum.x || minimum.x > b.maximum.x || b.minimum.y > maximum.y ||
                 minimum.y > b.maximum.y || b.minimum.z > maximum.z || minimum.z > b.maximum.z);
    }
};

// A set of bits of one enum, as the calling code combines them with | and tests them with &.
template <typename E, typename S> class PxFlags {
public:
    PxFlags() = default;
    // Implicit, so a single enumerator can be passed where flags are expected; raw bits need the
    // explicit constructor below.
    PxFlags(E e) : bits_(S(e)) {}
    explicit PxFlags(S bits) : bits_(bits) {}
    PxFlags operator|(E e) const { return PxFlags(S(bits_ | S(e))); }
    PxFlags operator|(PxFlags f) const { return PxFlags(S(bits_ | f.bits_)); }
    PxFlags &operator|=(E e) { return bits_ |= S(e), *this; }
    PxFlags &operator|=(PxFlags f) { return bits_ |= f.bits_, *this; }
    PxFlags operator&(E e) const { return PxFlags(S(bits_ & S(e))); }
    PxFlags operator&(PxFlags f) const { return PxFlags(S(bits_ & f.bits_)); }
    // The operand is promoted to int, so the cast cuts the result back to the width of S. Bits
    // without a name are set as well, which suits masking with &=.
    PxFlags operator~() const { return PxFlags(S(~bits_)); }
    PxFlags &operator&=(PxFlags f) { return bits_ &= f.bits_, *this; }
    bool operator==(PxFlags f) const { return bits_ == f.bits_; }
    bool operator==(E e) const { return bits_ == S(e); }
    explicit operator bool() const { return bits_ != 0; }
    // Needs every bit of e: with bits 2 and a mask of 6 this is false, although operator& gives a
    // non-zero result.
    bool isSet(E e) const { return (bits_ & S(e)) == S(e); }
    void set(E e) { bits_ |= S(e); }
    void clear(E e) { bits_ &= S(~S(e)); }
    // These flags with `e` set or cleared.
    PxFlags with(E e, bool value) const {
        PxFlags f = *this;
        value ? f.set(e) : f.clear(e);
        return f;
    }
    explicit operator S() const { return bits_; }

private:
    S bits_ = 0;
};

} // namespace physx
