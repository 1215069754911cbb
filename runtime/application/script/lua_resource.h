#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
struct InputArchive;
struct IdString64;

// A compiled "lua" resource: u32 chunk length L, 8 bytes the compiler keeps, then the L bytes of the
// chunk (source text or bytecode). Trailing bytes are allowed.
namespace lua_resource {

enum : u32 { HEADER_SIZE = 12 };

// True when the data holds its header and the whole chunk its length word claims.
bool validate(const void *data, u64 size);

// The resource type's load callback: the compiled bytes in one block from `allocator`, or null
// with an error naming the resource when the chunk does not fit the data.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);

} // namespace lua_resource
} // namespace tarrowen
