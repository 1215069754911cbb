#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// The four sides of a cell, in the order of the cell-side records.
namespace CardinalDir {
enum : u32 { East = 0, North = 1, West = 2, South = 3 };
constexpr bool IsAlongXAxis(u32 dir) {
    return dir == East || dir == West;
}
} // namespace CardinalDir

} // namespace Ostra
