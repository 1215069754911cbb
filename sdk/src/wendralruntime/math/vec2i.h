/*
 * Pairs two integers that start at zero and compare equal member by member.
 */
#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

struct Vec2i {
    i32 x = 0;
    i32 y = 0;
    bool operator==(const Vec2i &) const = default;
};

} // namespace Ostra
