// Arbitrary bytes as a compiled network configuration: the reader must refuse them with a problem
// text or accept a configuration whose every size, offset and index the codec may trust.
#include "application/network/game_session_config.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Every array is bounded by the bytes that back it.
    test::BoundedAllocator a(u64(size) * 64 + 4096);
    {
        NetworkConfig config(a);
        char problem[network_config::PROBLEM_SIZE];
        if (network_config::read(config, data, size, problem)) {
            network_config_hash(config);
            for (const NetworkTypeDef &t : config.types)
                if (t.type != STRING) field_size(config, t);
            for (const NetworkObjectDef &o : config.objects) {
                if (fields_size(config, o.fields, o.field_count) != o.data_size) __builtin_trap();
                if (u64(o.defaults_offset) + o.data_size > config.object_defaults.size()) __builtin_trap();
            }
        } else if (!problem[0]) {
            __builtin_trap();
        }
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
