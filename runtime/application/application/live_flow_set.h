#pragma once

#include "foundation/collection/btree_map.h"

namespace tarrowen {

// The addresses of the Flow data blocks that are alive. Events that may only fire while their
// Flow data lives are checked against it; a unit resource takes its Flow data out when destroyed.
using LiveFlowSet = BTreeMap<const void *, BTreeNoValue>;

} // namespace tarrowen
