/*
 * Declares the case tables that Unicode::ToLower and Unicode::ToUpper search; counts are pairs,
 * not u16 entries.
 */
#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra::UnicodeTables {

extern const u32 LowerPairCount;
extern const u32 UpperPairCount;
extern const u16 LowerPresence[];
extern const u16 UpperPresence[];
extern const u16 LowerPairs[];
extern const u16 UpperPairs[];

} // namespace Ostra::UnicodeTables
