#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Whether a Steam id can name anyone: account type 1 to 10 and universe 1 to 4; an individual
// account with a non-zero account number and an instance of at most 4, a content server with a
// non-zero account number and instance 0, a game server with a non-zero account number.
bool is_valid_steam_id(u64 id);

} // namespace tarrowen
