#pragma once

#include "rule_types.h"
#include "shared_tables.h"

#include <type_traits>

namespace maximledger_plugin {

// Short names for messages, by operator number.
extern const char *const OPERATOR_NAMES[OPERATOR_COUNT];

// Whether `a` (the query side) compares with `b` (the criterion's value) as operator `Op` says.
// OPERATOR_RAND draws from the plug-in's random state; an operator past the last never holds.
template <uint32_t Op> inline bool holds(double a, double b) {
    if constexpr (Op == OPERATOR_EQUAL)
        return !(a < b) && !(a > b); // unordered counts as equal
    else if constexpr (Op == OPERATOR_LT)
        return a < b;
    else if constexpr (Op == OPERATOR_GT)
        return a > b;
    else if constexpr (Op == OPERATOR_NOT)
        return a == 0;
    else if constexpr (Op == OPERATOR_LTEQ)
        return a <= b;
    else if constexpr (Op == OPERATOR_GTEQ)
        return a >= b;
    else if constexpr (Op == OPERATOR_NOT_EQUAL)
        return a != b;
    else if constexpr (Op == OPERATOR_RAND)
        return a > double(next_random_unit());
    else
        return false;
}

// Calls `f` with the operator as a compile-time constant, so that loops over many criteria of
// one operator choose the test once.
template <typename F> inline auto with_operator(uint32_t op, F f) {
    switch (op) {
    case OPERATOR_EQUAL:
        return f(std::integral_constant<uint32_t, OPERATOR_EQUAL>{});
    case OPERATOR_LT:
        return f(std::integral_constant<uint32_t, OPERATOR_LT>{});
    case OPERATOR_GT:
        return f(std::integral_constant<uint32_t, OPERATOR_GT>{});
    case OPERATOR_NOT:
        return f(std::integral_constant<uint32_t, OPERATOR_NOT>{});
    case OPERATOR_LTEQ:
        return f(std::integral_constant<uint32_t, OPERATOR_LTEQ>{});
    case OPERATOR_GTEQ:
        return f(std::integral_constant<uint32_t, OPERATOR_GTEQ>{});
    case OPERATOR_NOT_EQUAL:
        return f(std::integral_constant<uint32_t, OPERATOR_NOT_EQUAL>{});
    case OPERATOR_RAND:
        return f(std::integral_constant<uint32_t, OPERATOR_RAND>{});
    default:
        return f(std::integral_constant<uint32_t, OPERATOR_COUNT>{});
    }
}

inline bool operator_holds(uint32_t op, double a, double b) {
    return with_operator(op, [&](auto o) { return holds<decltype(o)::value>(a, b); });
}

} // namespace maximledger_plugin
