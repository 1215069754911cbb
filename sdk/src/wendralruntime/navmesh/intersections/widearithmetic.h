// Exact integer helpers for the 64-bit predicates: 128-bit products, and 256-bit ones where a
// construction multiplies a 128-bit product again.
#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {
namespace WideArithmetic {

using i128 = __int128;
using u128 = unsigned __int128;

inline u128 Magnitude(i128 v) {
    return v < 0 ? u128(0) - u128(v) : u128(v);
}

// trunc(a * b / c) for c != 0, exact for any 128-bit a and b; a quotient beyond 127 bits is held
// at the largest magnitude. `inexact` (optional) tells whether the division left a remainder.
i128 MulDivTruncate(i128 a, i128 b, i128 c, bool *inexact = nullptr);
// a * b / c for magnitudes, c > 0, saturated to 64 bits.
u64 MulDivSaturate(u128 a, u128 b, u128 c);
// a * b saturated to 64 bits.
u64 MulSaturate(u128 a, u128 b);
// a[0] b[0] + ... + a[n-1] b[n-1], exact, saturated to the signed 64-bit range.
i64 SumOfProductsSaturate(const i128 *a, const i128 *b, int n);

} // namespace WideArithmetic
} // namespace Ostra
