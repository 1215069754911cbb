/*
 * Loads a compiled script resource into one allocated block and checks its length word before
 * handing it out. The load callback reads the whole archive first and validates the copy, so a
 * damaged resource is freed again and gives null; on success the block passes to the caller.
 */
#include "application/script/lua_resource.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <string.h>

namespace tarrowen::lua_resource {

bool validate(const void *data, u64 size) {
    // Has to come first: below 12 bytes the subtraction in the return would wrap. A 20-byte
    // resource may claim at most 8.
    if (size < HEADER_SIZE) return false;
    u32 length;
    memcpy(&length, data, 4);
    return u64(length) <= size - HEADER_SIZE;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    const u64 size = archive.remaining();
    const char *shown = name ? name->to_string() : "";
    if (size > ~u32(0)) {
        logging::log_error("Lua", temp_printf("Lua resource `%s` is too large", shown));
        return nullptr;
    }
    void *data = allocator.allocate(size ? size : 1, 16).pointer;
    archive.read(data, u32(size));
    if (!validate(data, size)) {
        u32 length = 0;
        if (size >= 4) memcpy(&length, data, 4);
        logging::log_error("Lua",
                           temp_printf("Lua resource `%s` is damaged: its chunk of %u bytes does not fit "
                                       "its %llu bytes",
                                       shown, length, (unsigned long long)size));
        allocator.deallocate(data);
        return nullptr;
    }
    return data;
}

} // namespace tarrowen::lua_resource
