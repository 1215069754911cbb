/*
 * Multiplies, divides and sums integers whose intermediate values can pass 128 bits, and clamps
 * results that do not fit instead of letting them wrap. The product and quotient functions use
 * native arithmetic for small operands and the U256 helpers otherwise. Divisors must not be zero.
 */
#include "wendralruntime/navmesh/intersections/widearithmetic.h"

#include <initializer_list>

namespace Ostra {
namespace WideArithmetic {

namespace {

// A 256-bit value, unsigned or two's complement.
struct U256 {
    u128 hi = 0;
    u128 lo = 0;
};

U256 Multiply(u128 a, u128 b) {
    const u128 mask = ~u64(0);
    const u128 a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
    U256 r;
    r.lo = a0 * b0;
    r.hi = a1 * b1;
    for (u128 mid : {a0 * b1, a1 * b0}) {
        const u128 low = mid << 64;
        r.lo += low;
        // An unsigned sum smaller than what was just added has wrapped, which is the carry into
        // the high half.
        r.hi += (r.lo < low ? 1 : 0) + (mid >> 64);
    }
    return r;
}

U256 Add(const U256 &x, const U256 &y) {
    U256 r;
    r.lo = x.lo + y.lo;
    r.hi = x.hi + y.hi + (r.lo < x.lo ? 1 : 0);
    return r;
}

U256 Negate(const U256 &x) {
    U256 r;
    r.lo = ~x.lo + 1;
    r.hi = ~x.hi + (r.lo == 0 ? 1 : 0);
    return r;
}

// Long division, bit by bit; only reached for operands beyond 128-bit products.
U256 Divide(const U256 &n, u128 d, u128 &remainder) {
    U256 q;
    u128 rem = 0;
    for (int bit = 255; bit >= 0; --bit) {
        // The shift drops this bit. When it was set the true remainder exceeds d, and the wrapping
        // subtraction still leaves the right value.
        const bool carry = (rem >> 127) != 0;
        rem = (rem << 1) | ((bit >= 128 ? n.hi >> (bit - 128) : n.lo >> bit) & 1);
        if (carry || rem >= d) {
            rem -= d;
            if (bit >= 128)
                q.hi |= u128(1) << (bit - 128);
            else
                q.lo |= u128(1) << bit;
        }
    }
    remainder = rem;
    return q;
}

u64 SaturateU64(const U256 &v) {
    return v.hi != 0 || (v.lo >> 64) != 0 ? ~u64(0) : u64(v.lo);
}

constexpr u64 I64Max = ~u64(0) >> 1;

} // namespace

i128 MulDivTruncate(i128 a, i128 b, i128 c, bool *inexact) {
    if (inexact) *inexact = false;
    if (a == 0 || b == 0) return 0;
    // Division runs on magnitudes and the sign is put back last, so results round toward zero: -7
    // * 3 / 2 gives -10 with inexact set.
    const bool negative = ((a < 0) != (b < 0)) != (c < 0);
    const u128 ma = Magnitude(a), mb = Magnitude(b), mc = Magnitude(c);
    u128 q, rem;
    if ((ma >> 63) == 0 && (mb >> 63) == 0) {
        const u128 p = ma * mb;
        // A 64-bit division is several times cheaper than a 128-bit one.
        if ((p >> 64) == 0 && (mc >> 64) == 0) {
            q = u64(p) / u64(mc);
            rem = u64(p) % u64(mc);
        } else {
            q = p / mc;
            rem = p % mc;
        }
    } else {
        const U256 wide = Divide(Multiply(ma, mb), mc, rem);
        q = wide.hi != 0 ? ~u128(0) : wide.lo;
    }
    if (inexact) *inexact = rem != 0;
    // The clamp is the same for both signs, so the lowest i128 is never returned.
    const u128 max = ~u128(0) >> 1;
    if (q > max) q = max;
    return negative ? -i128(q) : i128(q);
}

u64 MulDivSaturate(u128 a, u128 b, u128 c) {
    if ((a >> 64) == 0 && (b >> 64) == 0) {
        const u128 p = a * b;
        // A 64-bit division is several times cheaper than a 128-bit one.
        if ((p >> 64) == 0 && (c >> 64) == 0) return u64(p) / u64(c);
        const u128 q = p / c;
        return (q >> 64) != 0 ? ~u64(0) : u64(q);
    }
    u128 rem;
    return SaturateU64(Divide(Multiply(a, b), c, rem));
}

u64 MulSaturate(u128 a, u128 b) {
    // The usual operands are squared coordinates: their product fits 128 bits.
    if ((a >> 64) == 0 && (b >> 64) == 0) {
        const u128 p = a * b;
        return (p >> 64) != 0 ? ~u64(0) : u64(p);
    }
    return SaturateU64(Multiply(a, b));
}

i64 SumOfProductsSaturate(const i128 *a, const i128 *b, int n) {
    U256 sum;
    for (int i = 0; i < n; ++i) {
        const U256 term = Multiply(Magnitude(a[i]), Magnitude(b[i]));
        // Terms are summed in 256-bit two's complement and clamped only at the end, so large terms
        // of opposite sign can cancel first.
        sum = Add(sum, (a[i] < 0) != (b[i] < 0) ? Negate(term) : term);
    }
    const bool negative = (sum.hi >> 127) != 0;
    const U256 magnitude = negative ? Negate(sum) : sum;
    // The negative range reaches one further than the positive one, hence the extra 1 in the
    // limit.
    if (magnitude.hi != 0 || magnitude.lo > (negative ? u128(I64Max) + 1 : u128(I64Max)))
        return negative ? -i64(I64Max) - 1 : i64(I64Max);
    // Negating in u64 also handles a magnitude of 2^63, which a positive i64 cannot hold.
    return negative ? i64(u64(0) - u64(magnitude.lo)) : i64(magnitude.lo);
}

} // namespace WideArithmetic
} // namespace Ostra
