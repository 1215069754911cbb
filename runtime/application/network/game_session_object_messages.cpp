// The object messages of a game session from both ends: create, destroy, update and migrate, as
// the owner writes them and as receivers apply them.
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "application/network/interpolation.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "GameSession";

u64 all_fields(u32 count) {
    return count >= 64 ? ~0ull : (1ull << count) - 1;
}

// [8, id, flag, pad, new owner, revision]: what a migrate without data holds.
void write_migrate_head(BitWriter &w, u32 id, u32 with_data, PeerId new_owner, u16 revision) {
    w.write_bits(GAME_SESSION_MIGRATE_GAME_OBJECT, 8);
    w.write_bits(id, 16);
    w.write_bits(with_data, 1);
    w.flush();
    w.write_u64(new_owner);
    w.write_u16(revision);
}

} // namespace

void GameSession::pack_object(const GameObjectRecord &record, u64 mask, BitWriter &writer) const {
    const NetworkObjectDef &object = _config->objects[record.type];
    u32 offset = 0;
    for (u32 i = 0; i < object.field_count; ++i) {
        const NetworkTypeDef &type = _config->types[object.fields[i]];
        if ((mask >> i) & 1) {
            // A relayed copy goes on with the values it is heading for, not the smoothed ones.
            const void *value = type.interpolated && record.interpolation
                                    ? record.interpolation->target_value(i)
                                    : record.fields + offset;
            offset += pack_parameter(*_config, type, value, writer);
        } else {
            offset += field_size(*_config, type);
        }
    }
    writer.flush();
}

// Builds the message in _message, which write_migrate and send_destroy use too, so the bytes must
// be sent or copied before the next message is written.
u32 GameSession::write_create(u32 id, const GameObjectRecord &record) {
    BitWriter w(_message, sizeof(_message));
    w.write_bits(GAME_SESSION_CREATE_GAME_OBJECT, 8);
    w.write_bits(record.type, _object_type_bits);
    w.write_bits(id, 16);
    w.flush();
    w.write_u64(record.owner);
    w.write_u16(record.revision);
    pack_object(record, all_fields(_config->objects[record.type].field_count), w);
    return w.size();
}

u32 GameSession::write_migrate(u32 id, const GameObjectRecord &record, PeerId new_owner, u16 revision) {
    BitWriter w(_message, sizeof(_message));
    write_migrate_head(w, id, 1, new_owner, revision);
    w.write_bits(record.type, _object_type_bits);
    w.flush();
    // The counter travels along so that the new owner goes on counting from here. A restarted one
    // would put new changes below counts that were already acknowledged.
    w.write_u32(record.change_counter);
    pack_object(record, all_fields(_config->objects[record.type].field_count), w);
    return w.size();
}

void GameSession::send_create(u32 position, GameSessionPeer &p) {
    const GameObjectRecord *r = find_object(_replicated[position]);
    if (!r) return;
    const u32 size = write_create(_replicated[position], *r);
    GameObjectPeerState &s = p.objects[position];
    s.reset();
    s.status = GAME_OBJECT_CREATE_SENT;
    s.creation_message = _manager->send_reliable(p.id, _message, size);
}

void GameSession::send_create_if_room(u32 position, GameSessionPeer &p) {
    // A peer that is not synchronizing gets the create however full its buffer is. For a
    // synchronizing one it is put off above 80 percent; migrate_game_object catches up on it when
    // a migrate has to follow.
    if (p.synchronizing && _manager->send_buffer_fill(p.id) > 0.8f) {
        p.objects[position].reset();
        return;
    }
    send_create(position, p);
}

void GameSession::send_destroy(u32 id, const GameObjectRecord &record) {
    BitWriter w(_message, sizeof(_message));
    w.write_bits(GAME_SESSION_DESTROY_GAME_OBJECT, 8);
    w.write_bits(id, 16);
    w.flush();
    w.write_u16(record.revision);
    // The position indexes the objects of each peer, where a create that was not sent shows up.
    // This must therefore run while the id is still in the replicated list, and receive_destroy
    // calls it before remove_replicated.
    const u32 position = replicated_position(id);
    for (const GameSessionPeer &p : _peers) {
        if (!sends_to(record.owner, p.id)) continue;
        // It never got the create.
        if (p.synchronizing && position != NOT_FOUND && p.objects &&
            p.objects[position].status == GAME_OBJECT_NOT_CREATED)
            continue;
        send_reliable(p.id, _message, w.size());
    }
}

void GameSession::write_update(BitWriter &writer, const GameObjectRecord &record, u32 id,
                               const GameObjectPeerState &state) const {
    const NetworkObjectDef &object = _config->objects[record.type];
    u64 mask = 0;
    // Picks the fields changed since the state the peer has confirmed. With acknowledged 7 and
    // field counters 5, 9 and 8 the mask is binary 110, so the second and third fields are sent.
    // An acknowledged value of 0 selects every field.
    for (u32 i = 0; i < object.field_count; ++i)
        if (state.acknowledged == 0 || record.field_counters[i] > state.acknowledged) mask |= 1ull << i;
    writer.write_bits(GAME_SESSION_UPDATE_GAME_OBJECT, 8);
    writer.write_bits(id, 16);
    // In a mesh the receiver may lack the object and still has to step over the fields, so the
    // type travels along. In a star receive_update takes it from its own record or from
    // _id_to_type.
    if (_config->topology == NETWORK_TOPOLOGY_MESH) writer.write_bits(record.type, _object_type_bits);
    writer.write_bits64(mask, object.field_count);
    pack_object(record, mask, writer);
}

// The change takes effect here first, by feeding the message to receive_migrate as if _own had
// sent it, and then goes out to peers. The handler is registered for the events raised meanwhile;
// the early returns come before the push, so push and pop stay paired.
void GameSession::migrate_game_object(u32 id, PeerId new_owner, const ObjectEventHandler &handler) {
    GameObjectRecord *r = find_object(id);
    if (!r) return;
    if (r->owner == new_owner) {
        logging::log(LOG_INFO, CHANNEL, "    game object already owned by that peer");
        return;
    }
    _event_handlers.push_back(handler);
    const u16 revision = u16(r->revision + 1);
    u8 message[MESSAGE_BUFFER_SIZE]; // applied here first, which may write the session's buffer
    if (_config->topology == NETWORK_TOPOLOGY_STAR) {
        const u32 position = replicated_position(id);
        // A migrate without data fails at a peer that has no such object, so synchronizing peers
        // whose create was put off get it first.
        if (position != NOT_FOUND)
            for (GameSessionPeer &p : _peers)
                if (p.objects && p.synchronizing && p.objects[position].status == GAME_OBJECT_NOT_CREATED)
                    send_create(position, p);
        BitWriter w(message, sizeof(message));
        write_migrate_head(w, id, 0, new_owner, revision);
        BitReader reader(message + 1, w.size() - 1);
        receive_migrate(_own, reader);
        for (const GameSessionPeer &p : _peers)
            if (p.id != _own && p.id != new_owner) send_reliable(p.id, message, w.size());
        // Event handlers ran inside receive_migrate and may have removed the object, so the
        // earlier pointer must not be used again.
        r = find_object(id);
        if (new_owner != _own && r)
            send_reliable(new_owner, _message, write_migrate(id, *r, new_owner, revision));
    } else {
        // In a mesh just the new owner is told, with full data; its own receive_migrate then
        // announces the move to the other peers.
        const u32 size = write_migrate(id, *r, new_owner, revision);
        memcpy(message, _message, size);
        BitReader reader(message + 1, size - 1);
        receive_migrate(_own, reader);
        if (new_owner != _own) send_reliable(new_owner, message, size);
    }
    _event_handlers.pop_back();
}

GameObjectRecord *GameSession::read_new_object(u32 id, u32 type, PeerId owner, u16 revision,
                                               BitReader &reader) {
    const NetworkObjectDef &object = _config->objects[type];
    GameObjectRecord &r = make_object(id, type, owner);
    unpack_fields(*_config, object.fields, object.field_count, r.fields, reader);
    if (reader.failed()) {
        discard_object(id);
        return nullptr;
    }
    // An id of own index that a copy holds must not be handed out.
    if (game_object_peer_index(id) == _own_index) take_local_id(game_object_local_id(id));
    r.revision = revision;
    seed_interpolation(r);
    return &r;
}

bool GameSession::receive_create(PeerId sender, BitReader &reader) {
    const u32 type = reader.read_bits(_object_type_bits);
    if (type >= _config->objects.size()) reader.error = 1;
    const u32 id = reader.read_bits(16);
    reader.align();
    PeerId owner;
    reader.read_u64(&owner);
    const u16 revision = reader.read_u16();
    if (reader.failed()) return false;
    const NetworkObjectDef &object = _config->objects[type];
    if (const GameObjectRecord *held = find_object(id)) {
        // A second create is an error while the held object has revision 0. After a migrate the
        // new owner's message can overtake the old owner's create, since they come from different
        // peers; the late create is then accepted, and its fields are skipped so that the reader
        // ends up behind them.
        if (held->revision == 0) return false;
        return skip_fields(*_config, object.fields, object.field_count, reader);
    }
    if (!read_new_object(id, type, owner, revision, reader)) return false;
    if (_config->topology == NETWORK_TOPOLOGY_STAR && is_host() && owner != _own &&
        _replicated_count < GAME_OBJECT_LOCAL_IDS) {
        // The host of a star relays objects that other peers own. Once on its replicated list the
        // object can be created at the peers it must reach and be updated there. The new entry is
        // the last one, hence count - 1.
        append_replicated(id);
        const u32 position = _replicated_count - 1;
        for (GameSessionPeer &p : _peers)
            if (p.objects && sends_to(owner, p.id)) send_create_if_room(position, p);
    }
    raise_object(id, GAME_OBJECT_CREATED, owner);
    return true;
}

bool GameSession::receive_destroy(PeerId sender, BitReader &reader) {
    const u32 id = reader.read_bits(16);
    reader.align();
    const u16 revision = reader.read_u16();
    const GameObjectRecord *r = find_object(id);
    if (reader.failed() || !r) return false;
    if (r->revision > revision) return true; // about an earlier life of the id
    const PeerId owner = r->owner;
    const bool star = _config->topology == NETWORK_TOPOLOGY_STAR;
    if (sender != owner && !(star && sender == _host)) return false;
    // Raised while the record still exists, so that handlers can look at the object. The lookup
    // after it covers a handler that removed it.
    raise_object(id, GAME_OBJECT_DESTROYED, owner);
    r = find_object(id);
    if (!r) return true;
    if (star && is_host() && owner != _own) {
        send_destroy(id, *r);
        const u32 position = replicated_position(id);
        if (position != NOT_FOUND) remove_replicated(position, true);
    }
    give_local_id(id);
    free_object(id);
    return true;
}

bool GameSession::receive_update(PeerId sender, u32 packet_id, BitReader &reader, float transit_delay) {
    const bool mesh = _config->topology == NETWORK_TOPOLOGY_MESH;
    const u32 id = reader.read_bits(16);
    u32 type = 0;
    if (mesh) {
        type = reader.read_bits(_object_type_bits);
        if (type >= _config->objects.size()) reader.error = 1;
    }
    if (reader.failed()) return false;
    GameObjectRecord *r = find_object(id);
    // Clearing this does not end the function: the fields are still decoded and dropped, so that
    // the reader ends up behind the message.
    bool apply = true;
    if (r) {
        // The signed difference keeps the order right when packet ids wrap: id 1 after 0xFFFFFFFE
        // differs by 3 and counts as newer, while the reverse gives -3 and is dropped. An equal id
        // is applied.
        if (r->last_update != GAME_OBJECT_NO_STAMP && i32(packet_id - r->last_update) < 0)
            apply = false;
        else
            r->last_update = packet_id;
        if (!mesh) type = r->type;
    } else {
        logging::log(
            LOG_INFO, CHANNEL,
            temp_printf("    update_game_object for %u from %llx arrived after delete or before create", id,
                        (unsigned long long)sender));
        apply = false;
        if (!mesh) {
            const u32 at = _id_to_type->find(id);
            // Without a type the length of the fields is unknown and they cannot be stepped over,
            // so this has to fail.
            if (at == HASH_MAP_END || _id_to_type->entries[at].value >= _config->objects.size()) return false;
            type = _id_to_type->entries[at].value;
        }
    }
    if (mesh && (!r || r->owner != sender || r->type != type)) {
        logging::log(LOG_INFO, CHANNEL, "    update_game_object arrived after migration");
        apply = false;
    }
    // The time the sample spent on its way is taken off: clock 10.0, compensation 0.1 and delay
    // 0.04 give 10.06.
    const float sample_time = _clock + _lag_compensation - transit_delay;
    // write_update chooses fields by their counters, so the star host must raise them for objects
    // of other peers or the changes would not be passed on.
    const bool relay = !mesh && is_host() && r && r->owner != _own;
    const NetworkObjectDef &object = _config->objects[type];
    const u64 mask = reader.read_bits64(object.field_count);
    u8 small[256];
    u8 *scratch = small;
    u32 scratch_size = sizeof(small);
    u32 offset = 0;
    for (u32 i = 0; i < object.field_count && !reader.failed(); ++i) {
        const NetworkTypeDef &field = _config->types[object.fields[i]];
        const u32 size = field_size(*_config, field);
        const u32 at = offset;
        offset += size;
        if (!((mask >> i) & 1)) continue;
        // Fields of up to 256 bytes use the stack. A larger one gets a heap block that later
        // fields reuse until one exceeds it; the comparison with small keeps the stack buffer from
        // being freed.
        if (size > scratch_size) {
            if (scratch != small) _allocator.deallocate(scratch);
            scratch = static_cast<u8 *>(_allocator.allocate(size, 4).pointer);
            scratch_size = size;
        }
        unpack_parameter(scratch, *_config, field, reader);
        if (!apply || reader.failed()) continue;
        if (field.interpolated && r->interpolation) {
            // Compared with the target, because the smoothed value in the record can lag behind
            // it, and done before add_sample takes in the new value.
            if (relay && has_changed(*_config, field, r->interpolation->target_value(i), scratch))
                r->field_counters[i] = ++r->change_counter;
            r->interpolation->add_sample(i, sample_time, scratch);
            if (!r->in_interpolation_list) {
                r->in_interpolation_list = 1;
                _interpolation_list.push_back(id);
            }
        } else if (set_field(*_config, field, r->fields + at, scratch) && relay) {
            // set_field stands first in the condition because the copy has to happen on peers that
            // do not relay as well.
            r->field_counters[i] = ++r->change_counter;
        }
    }
    if (scratch != small) _allocator.deallocate(scratch);
    reader.align();
    return !reader.failed();
}

bool GameSession::receive_migrate(PeerId sender, BitReader &reader) {
    const bool star = _config->topology == NETWORK_TOPOLOGY_STAR;
    const u32 id = reader.read_bits(16);
    const u32 with_data = reader.read_bits(1);
    reader.align();
    PeerId new_owner;
    reader.read_u64(&new_owner);
    const u16 revision = reader.read_u16();
    if (reader.failed()) return false;
    // In a star the host alone may move objects. In a mesh the host may, and otherwise a new owner
    // may speak for itself. A message fed in locally with _own as its sender passes just on the
    // host.
    if (star) {
        if (_host == 0 || sender != _host) return false;
    } else if (sender == _host && _host != 0) {
        // A mesh peer that is neither the host nor the new owner refuses the host's message,
        // unless the host takes the object itself, and relies on the new owner's announcement.
        if (!(new_owner == _own || is_host() || new_owner == _host)) return false;
    } else if (sender != new_owner || sender == _own) {
        return false;
    }
    GameObjectRecord *r = find_object(id);
    bool created = false;
    if (with_data) {
        const u32 type = reader.read_bits(_object_type_bits);
        if (type >= _config->objects.size()) reader.error = 1;
        reader.align();
        const u32 change_counter = reader.read_u32();
        if (reader.failed()) return false;
        const NetworkObjectDef &object = _config->objects[type];
        // At the same or a newer revision there is nothing to apply: with revision 4 held, a
        // message of revision 4 or 3 is skipped field by field. A different type under the same id
        // is a failure.
        if (r && (r->revision >= revision || r->type != type))
            return r->type == type && skip_fields(*_config, object.fields, object.field_count, reader);
        if (r) {
            unpack_fields(*_config, object.fields, object.field_count, r->fields, reader);
            if (reader.failed()) return false;
        } else {
            if (!read_new_object(id, type, new_owner, revision, reader)) return false;
            created = true;
        }
        r = find_object(id);
        r->change_counter = change_counter;
        if (created) {
            raise_object(id, GAME_OBJECT_CREATED, new_owner);
            r = find_object(id);
        }
    }
    if (!r) return false;
    // Packet ids of the new owner cannot be compared with those of the previous one, so the next
    // update is accepted whatever its id.
    r->last_update = GAME_OBJECT_NO_STAMP;
    r->revision = revision;
    const PeerId previous = r->owner;
    const bool star_host = star && is_host();
    if (previous != new_owner && previous != _own) {
        const u32 position = replicated_position(id);
        const i32 at = find_peer(previous);
        if (star_host && position != NOT_FOUND && at >= 0 && _peers[u32(at)].objects) {
            // It already holds the current values.
            GameObjectPeerState &s = _peers[u32(at)].objects[position];
            s.reset();
            s.status = GAME_OBJECT_LIVE;
            // With the present counter recorded, write_update picks the fields that change later;
            // at 0 it would send the previous owner its own values back.
            s.acknowledged = r->change_counter;
        }
    } else if (previous != new_owner) {
        const u32 position = replicated_position(id);
        // The star host stays on as relay and keeps the entry; another peer that gives the object
        // away stops sending it.
        if (!star_host && position != NOT_FOUND) remove_replicated(position, false);
        seed_interpolation(*r);
        raise_object(id, GAME_OBJECT_MIGRATED_AWAY, new_owner);
        r = find_object(id);
        if (!r) return true;
    }
    r->owner = new_owner;
    if (new_owner != _own) return true;
    if (!star_host && replicated_position(id) == NOT_FOUND && _replicated_count < GAME_OBJECT_LOCAL_IDS) {
        append_replicated(id);
        const u32 position = _replicated_count - 1;
        for (GameSessionPeer &p : _peers) {
            if (!p.objects) continue;
            p.objects[position].status = GAME_OBJECT_LIVE;
            if (star && p.id == _host) p.objects[position].acknowledged = r->change_counter;
        }
    }
    // The owner works on the fields directly. If the interpolation stayed, pack_object would send
    // its target values instead of them.
    if (r->interpolation) {
        make_delete(_objects_allocator, r->interpolation);
        r->interpolation = nullptr;
    }
    if (!star) {
        const u32 position = replicated_position(id);
        const u32 size = write_migrate(id, *r, _own, revision);
        for (GameSessionPeer &p : _peers) {
            if (p.id == _own || p.id == _host) continue;
            const u32 message = _manager->send_reliable(p.id, _message, size);
            if (p.objects && position != NOT_FOUND) {
                // Replaces the live status set above and keeps the number of the message that
                // tells this peer about the move.
                p.objects[position].status = GAME_OBJECT_MIGRATE_SENT;
                p.objects[position].migration_message = message;
            }
        }
    }
    raise_object(id, GAME_OBJECT_MIGRATED_TO_ME, previous);
    return true;
}

// Expects the type byte to be consumed already. Whatever is not a create, destroy or update is
// read as a migrate, so the caller must pass just the four object message codes.
bool GameSession::receive_object_message(u32 type, PeerId sender, u32 packet_id, BitReader &reader,
                                         float delay) {
    switch (type) {
    case GAME_SESSION_CREATE_GAME_OBJECT:
        return receive_create(sender, reader);
    case GAME_SESSION_DESTROY_GAME_OBJECT:
        return receive_destroy(sender, reader);
    case GAME_SESSION_UPDATE_GAME_OBJECT:
        return receive_update(sender, packet_id, reader, delay);
    default:
        return receive_migrate(sender, reader);
    }
}

} // namespace tarrowen
