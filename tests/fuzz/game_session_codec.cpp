// Arbitrary bytes as received game-session bodies, read against a configuration with every field
// type: no read may leave the buffer or write past the record it fills.
#include "application/network/game_session_common.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/network_config_writer.h"
#include "support/bounded_allocator.h"

#include <vector>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

namespace {

struct NoObjects final : GameObjectTypeTable {
    bool type_of(u32 id, u32 &type) const override {
        type = id & 1;
        return (id & 2) != 0;
    }
};

void run(const NetworkConfig &c, const u8 *data, u32 size, u8 selector, Allocator &a) {
    const u32 type_bits = bit_length_of_index(c.objects.size());
    const NetworkObjectDef &object = c.objects[selector % c.objects.size()];
    BitReader r(data, size);
    switch (selector % 9) {
    case 0: {
        // Exactly the record's size, so that ASan sees any write past it.
        std::vector<u8> record(object.data_size);
        unpack_fields(c, object.fields, object.field_count, record.data(), r);
        break;
    }
    case 1: {
        const NetworkTypeDef &t = c.types[(selector / 9) % c.types.size()];
        if (t.type == STRING) break;
        std::vector<u8> value(field_size(c, t));
        unpack_parameter(value.data(), c, t, r);
        break;
    }
    case 2:
        skip_fields(c, object.fields, object.field_count, r);
        break;
    case 3: {
        // An RPC body: the message index, then its arguments.
        const u32 index = read_message_index(r, c);
        if (!r.failed()) skip_fields(c, c.messages[index].arguments, c.messages[index].argument_count, r);
        break;
    }
    case 4:
        skip_changed_fields(c, object, r);
        break;
    case 5:
        skip_peers(r);
        break;
    case 6: {
        GameObjectIdTypeMap map(a);
        NoObjects table;
        // A stream of create and update bodies, as a session walk would skip them.
        while (!r.failed() && r.remaining()) {
            if (r.read_bits(1)) {
                skip_create_game_object(r, c, type_bits, &map);
            } else {
                skip_update_game_object(r, c, type_bits, &table, &map);
            }
        }
        break;
    }
    case 7:
        skip_migrate_game_object(r, c, type_bits);
        skip_destroy_game_object(r);
        skip_peer_connection_error(r);
        break;
    default:
        skip_parameter(c, c.types[(selector / 9) % c.types.size()], r);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    test::BoundedAllocator a(1u << 20);
    {
        game_data::ConfigLayout layout = game_data::every_field_type_config();
        layout.topology = data[0] & 0x80 ? NETWORK_TOPOLOGY_STAR : NETWORK_TOPOLOGY_MESH;
        game_data::LoadedConfig loaded(a, layout);
        if (!loaded.ok) __builtin_trap();
        run(loaded.config, data + 1, u32(size - 1), data[0], a);
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
