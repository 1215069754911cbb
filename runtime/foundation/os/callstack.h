#pragma once

#include "foundation/types.h"

// Call stacks and the modules (the executable and its shared objects) that code addresses lie
// in. Modules are identified by their GNU build id, the ELF counterpart of a debug signature.
namespace tarrowen::os {

enum : u32 { MODULE_PATH_SIZE = 260, BUILD_ID_MAX_SIZE = 32 };

struct ModuleInfo {
    u64 base;      // lowest mapped address of the module
    u64 size;      // bytes from base to the end of its last loaded segment
    u64 load_bias; // what the module's own addresses are shifted by
    u8 build_id[BUILD_ID_MAX_SIZE];
    u32 build_id_size;
    char path[MODULE_PATH_SIZE]; // cut at a character boundary
};

// Return addresses of the calling thread, innermost first, after skipping `skip` frames.
u32 capture_return_addresses(void **out, u32 max, u32 skip);

// Calls `visit` for every loaded module until it returns false. Takes the loader's lock.
void for_each_module(bool (*visit)(const ModuleInfo &module, void *user), void *user);

// The module that holds `address`; false when none does.
bool find_module(u64 address, ModuleInfo &out);

// The demangled name of the function that holds `address`, from the module's dynamic or full
// symbol table; false when neither knows it.
bool symbol_name(u64 address, char *out, u32 size);

// The build id of the running executable as lower-case hex; "" when it has none.
void executable_build_id(char *out, u32 size);

} // namespace tarrowen::os
