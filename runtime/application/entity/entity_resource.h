#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
struct InputArchive;

// A compiled "entity" resource, used in place. Little-endian u32 words; the first 80 bytes belong
// to the data compiler:
//   80: entity count E, 84: record count R, 88: E parent indices (0xFFFFFFFF for none),
//   then R records {u32 type (IdString32), u32 record size, u32 n, n entity indices, type data}.
namespace entity_resource {

enum : u32 { HEADER_BYTES = 80, NO_PARENT = 0xFFFFFFFF };

struct Header {
    u32 entity_count;
    u32 record_count;
};

struct Record {
    u32 type;
    u32 size; // of the whole record, a multiple of 4
    u32 instance_count;
};

// Null when the data is sound; otherwise what is wrong with it (a static text).
const char *validate(const void *data, u64 size);

// The type's load callback: the bytes in one block from `allocator`, checked once; damaged data is
// a fatal error naming the resource.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);

} // namespace entity_resource
} // namespace tarrowen
