// The object half of a game session: the object table, the replicated list, the free local ids
// and the object operations.
#include "application/network/connection_manager.h"
#include "application/network/game_session.h"
#include "application/network/interpolation.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

const char *const OBJECTS_CHANNEL = "GameSession";

u32 next_serial() {
    static u32 serial = 0; // process-wide: records made later sort later
    return ++serial;
}

// One interpolated field is enough to give the object a GameObjectInterpolation in
// seed_interpolation; an object with no fields gets none.
bool has_interpolated(const NetworkConfig &config, const NetworkObjectDef &object) {
    for (u32 i = 0; i < object.field_count; ++i)
        if (config.types[object.fields[i]].interpolated) return true;
    return false;
}

// Bytes of the larger of the create and the migrate message with data, at the most their fields
// can take.
u64 max_object_message(const NetworkConfig &config, const NetworkObjectDef &object, u32 object_type_bits) {
    // Bits are summed over the fields before rounding up, so the fields share bytes. With 20 field
    // bits and 3 type bits, fields is 3, create is 4 + 8 + 2 + 3 = 17 and migrate is 4 + 8 + 2 + 1
    // + 4 + 3 = 22, so 22 is returned.
    u64 field_bits = 0;
    for (u32 i = 0; i < object.field_count; ++i)
        field_bits += max_packed_bits(config, config.types[object.fields[i]]);
    const u64 fields = (field_bits + 7) / 8;
    const u64 create = (8 + object_type_bits + 16 + 7) / 8 + 8 + 2 + fields;
    const u64 migrate = 4 + 8 + 2 + (object_type_bits + 7) / 8 + 4 + fields;
    return create > migrate ? create : migrate;
}

// Sort key and id copied out of the object table, so the order can be worked out without touching
// the records again.
struct Doomed {
    u32 serial, id;
};

} // namespace

// type_index is left as it was when the object is unknown, so callers must test the result before
// reading it.
bool GameSession::ObjectTypes::type_of(u32 id, u32 &type_index) const {
    const GameObjectRecord *r = session->find_object(id);
    if (r) type_index = r->type;
    return r != nullptr;
}

// Decides whether this peer passes an object's state on to another. In a mesh that is every other
// peer. Otherwise the host sends to all but the owner, so an object of peer 2 goes on to peer 3
// but not back to 2, and a client sends to the host alone.
bool GameSession::sends_to(PeerId owner, PeerId peer) const {
    if (peer == _own) return false;
    if (_config->topology == NETWORK_TOPOLOGY_MESH) return true;
    return is_host() ? peer != owner : peer == _host;
}

// The pointer leads into the table entry itself, not to a copy, so it must not be used once the
// object has been discarded.
GameObjectRecord *GameSession::find_object(u32 id) {
    const u32 at = _object_table.find(id);
    return at == HASH_MAP_END ? nullptr : &_object_table.entries[at].value;
}

const GameObjectRecord *GameSession::find_object(u32 id) const {
    const u32 at = _object_table.find(id);
    return at == HASH_MAP_END ? nullptr : &_object_table.entries[at].value;
}

// The slot is only a hint from an earlier lookup. It is used if it is in range, occupied and still
// holds this id; otherwise the normal lookup runs, so an outdated hint costs time but never yields
// another object's record.
const GameObjectRecord *GameSession::object_at(u32 slot, u32 id) const {
    const auto &entries = _object_table.entries;
    if (slot < entries.size() && !(entries[slot].next & HASH_MAP_FREE_BIT) && entries[slot].key == id)
        return &entries[slot].value;
    return find_object(id);
}

const GameObjectRecord *GameSession::game_object(u32 id) const {
    return find_object(id);
}

// Null covers three cases: the object is not in the replicated list, the peer is unknown, or the
// peer has no object states.
const GameObjectPeerState *GameSession::game_object_state(u32 id, PeerId peer) const {
    const u32 position = replicated_position(id);
    const i32 at = find_peer(peer);
    if (position == NOT_FOUND || at < 0 || !_peers[u32(at)].objects) return nullptr;
    return &_peers[u32(at)].objects[position];
}

// The position indexes both _replicated and every peer's objects array, which is why the two must
// always be rearranged together.
u32 GameSession::replicated_position(u32 id) const {
    const u32 at = _replicated_index.find(id);
    return at == HASH_MAP_END ? NOT_FOUND : _replicated_index.entries[at].value;
}

// Overwrites whatever record the id had without releasing its memory, so the id must not be in the
// table yet. The caller fills in the field values and, if needed, adds the id to the replicated
// list.
GameObjectRecord &GameSession::make_object(u32 id, u32 type, PeerId owner) {
    const NetworkObjectDef &object = _config->objects[type];
    GameObjectRecord &r = _object_table[id];
    r = GameObjectRecord{};
    r.serial = next_serial();
    r.type = type;
    r.owner = owner;
    r.data_size = object.data_size;
    // An object without data still gets a 4-byte block, so fields can be released the same way for
    // every record.
    r.fields =
        static_cast<u8 *>(_objects_allocator.allocate(object.data_size ? object.data_size : 4, 4).pointer);
    memset(r.fields, 0, object.data_size);
    r.last_update = GAME_OBJECT_NO_STAMP;
    return r;
}

// Does nothing when the record already has its interpolation, so calling it again adds no second
// set of samples. The current field values become the first samples, stamped with the session
// clock.
void GameSession::seed_interpolation(GameObjectRecord &record) {
    const NetworkObjectDef &object = _config->objects[record.type];
    if (record.interpolation || !has_interpolated(*_config, object)) return;
    record.interpolation =
        make_new<GameObjectInterpolation>(_objects_allocator, *_config, object, _objects_allocator);
    u32 offset = 0;
    for (u32 i = 0; i < object.field_count; ++i) {
        const NetworkTypeDef &type = _config->types[object.fields[i]];
        if (type.interpolated) record.interpolation->add_sample(i, _clock, record.fields + offset);
        // The offset moves on for fields that are not interpolated too. With field sizes 4 and 12,
        // the second is read at offset 4 whether or not the first is sampled.
        offset += field_size(*_config, type);
    }
}

// Unlike discard_object, this accepts an unknown id and notes the object's type in _id_to_type, so
// the type can still be looked up after the record is gone.
void GameSession::free_object(u32 id) {
    GameObjectRecord *r = find_object(id);
    if (!r) return;
    (*_id_to_type)[id] = r->type;
    discard_object(id);
}

// The object must exist, as the record is used without a test. Its field block and interpolation
// are released first because the table entry holds the only pointers used to reach them.
void GameSession::discard_object(u32 id) {
    GameObjectRecord *r = find_object(id);
    _objects_allocator.deallocate(r->fields);
    if (r->interpolation) make_delete(_objects_allocator, r->interpolation);
    _object_table.remove(id);
}

// The caller must make sure there is room: peer state arrays hold GAME_OBJECT_LOCAL_IDS entries.
// Each peer's state at the new position is reset because an object removed earlier may have left
// its own there.
void GameSession::append_replicated(u32 id) {
    const u32 position = _replicated_count++;
    _replicated[position] = id;
    _replicated_index[id] = position;
    for (GameSessionPeer &p : _peers)
        if (p.objects) p.objects[position].reset();
}

// Removing position 1 from A, B, C, D gives A, C, D with keep_order and A, D, C without it. The
// ordered way costs a shift of everything behind the position, the other a single move.
void GameSession::remove_replicated(u32 position, bool keep_order) {
    // This must come before the moves below, which overwrite the id at this position.
    _replicated_index.remove(_replicated[position]);
    const u32 last = --_replicated_count;
    if (keep_order) {
        for (u32 i = position; i < last; ++i) {
            _replicated[i] = _replicated[i + 1];
            _replicated_index[_replicated[i]] = i;
        }
        // The states shift exactly as the ids did. With four entries and position 1, last is 3 and
        // two states move down.
        for (GameSessionPeer &p : _peers)
            if (p.objects)
                memmove(p.objects + position, p.objects + position + 1,
                        (last - position) * sizeof(GameObjectPeerState));
        return;
    }
    // Going on here would write the removed id back into _replicated_index, since the last entry
    // is the one being removed.
    if (position == last) return;
    _replicated[position] = _replicated[last];
    _replicated_index[_replicated[position]] = position;
    for (GameSessionPeer &p : _peers)
        if (p.objects) p.objects[position] = p.objects[last];
}

// Takes one particular id out of the ring, wherever it stands, by rewriting the others in order
// from the same head: 4, 7, 9 without 7 becomes 4, 9. Writing never overtakes reading, so no
// second buffer is needed. An id that is not in the ring changes nothing.
void GameSession::take_local_id(u32 local) {
    const u32 n = _free_id_count;
    u32 head = _free_id_head;
    _free_id_count = 0;
    for (u32 i = 0; i < n; ++i) {
        const u16 id = _free_ids[(head + i) % ID_RING_SIZE];
        if (id != local) _free_ids[(_free_id_head + _free_id_count++) % ID_RING_SIZE] = id;
    }
}

// Ids made under another peer's index are ignored, so callers may pass any object id. The id joins
// the tail and is handed out again only after those already waiting.
void GameSession::give_local_id(u32 id) {
    if (game_object_peer_index(id) != _own_index || _free_id_count == GAME_OBJECT_LOCAL_IDS) return;
    _free_ids[(_free_id_head + _free_id_count++) % ID_RING_SIZE] = u16(game_object_local_id(id));
}

void GameSession::refill_free_ids() {
    _free_id_head = 0;
    _free_id_count = GAME_OBJECT_LOCAL_IDS;
    for (u32 i = 0; i < GAME_OBJECT_LOCAL_IDS; ++i)
        _free_ids[i] = u16(i);
}

// Callbacks run before the event is raised and may remove objects, so a caller that goes on with
// the id has to look it up again.
void GameSession::raise_object(u32 id, u32 code, PeerId peer) {
    for (GameObjectCallback *c : _callbacks)
        c->game_object_callback(id, code);
    raise(id, code, peer);
}

// The array covers every possible replicated position, so it never has to grow with the list.
// Calling this again keeps the existing states, and this peer itself never gets any.
void GameSession::add_object_states(GameSessionPeer &p) {
    if (p.id == _own || p.objects) return;
    p.objects = static_cast<GameObjectPeerState *>(
        _objects_allocator.allocate(GAME_OBJECT_LOCAL_IDS * sizeof(GameObjectPeerState), 4).pointer);
    for (u32 i = 0; i < GAME_OBJECT_LOCAL_IDS; ++i)
        p.objects[i].reset();
}

// Only objects this peer would send to p count, and one whose create message is already sent is no
// longer pending, delivered or not.
bool GameSession::creations_pending(const GameSessionPeer &p) const {
    if (!p.objects) return false;
    for (u32 i = 0; i < _replicated_count; ++i) {
        const GameObjectRecord *r = find_object(_replicated[i]);
        if (r && sends_to(r->owner, p.id) && p.objects[i].status == GAME_OBJECT_NOT_CREATED) return true;
    }
    return false;
}

// Newest first, so that objects made from others go before what they were made from.
void GameSession::newest_first(PeerId peer, bool owned_by_peer, Array<u32> &ids) {
    Array<Doomed> doomed(_allocator);
    for (const auto &e : _object_table)
        if ((e.value.owner == peer) == owned_by_peer) doomed.push_back({e.value.serial, e.key});
    std::sort(doomed.begin(), doomed.end(),
              [](const Doomed &a, const Doomed &b) { return a.serial > b.serial; });
    for (const Doomed &d : doomed)
        ids.push_back(d.id);
}

void GameSession::destroy_objects_of(PeerId owner) {
    Array<u32> ids(_allocator);
    newest_first(owner, true, ids);
    for (u32 id : ids) {
        if (!find_object(id)) continue; // a callback took it
        // Raised while the record still exists, so callbacks can read the object's data one last
        // time.
        raise_object(id, GAME_OBJECT_DESTROYED, owner);
        // Looked up only now because a callback may have shifted the list or removed the object;
        // free_object likewise accepts an id that is already gone.
        const u32 position = replicated_position(id);
        if (position != NOT_FOUND) remove_replicated(position, true);
        free_object(id);
    }
}

// Only announces the destruction; the records stay in the table and in the replicated list.
void GameSession::destroy_remote_objects() {
    Array<u32> ids(_allocator);
    newest_first(_own, false, ids);
    for (u32 id : ids) {
        const GameObjectRecord *r = find_object(id);
        if (r) raise_object(id, GAME_OBJECT_DESTROYED, r->owner);
    }
}

// Releases everything at once without raising events or noting types in _id_to_type. All local ids
// become free again, as no record is left to hold one.
void GameSession::free_objects() {
    for (auto &e : _object_table) {
        _objects_allocator.deallocate(e.value.fields);
        if (e.value.interpolation) make_delete(_objects_allocator, e.value.interpolation);
    }
    _object_table = HashMap<u32, GameObjectRecord>(_allocator);
    _replicated_index = HashMap<u32, u32>(_allocator);
    _replicated_count = 0;
    _interpolation_list.clear();
    refill_free_ids();
}

// values must hold the type's data_size bytes in the record's field layout; it is not read when
// that size is 0. Every refusal is logged and returns GAME_OBJECT_INVALID_ID with no record made.
u32 GameSession::create_game_object(u32 type, const void *values) {
    if (type >= _config->objects.size()) {
        logging::log(LOG_ERROR, OBJECTS_CHANNEL,
                     temp_printf("Cannot create a game object of unknown type %u", type));
        return GAME_OBJECT_INVALID_ID;
    }
    const NetworkObjectDef &object = _config->objects[type];
    // A create or migrate message is never sent cut: a type that may not fit is refused here.
    if (max_object_message(*_config, object, _object_type_bits) > MESSAGE_BUFFER_SIZE) {
        logging::log(LOG_ERROR, OBJECTS_CHANNEL,
                     temp_printf("Cannot create a game object of type %u: its messages may exceed %u bytes",
                                 type, MESSAGE_BUFFER_SIZE));
        return GAME_OBJECT_INVALID_ID;
    }
    // A free local id may still name a copy (made before this peer had its index): it waits.
    u32 id = GAME_OBJECT_INVALID_ID;
    // Each free id is tried at most once, and one still in use goes back to the tail. With own
    // index 2 and local id 5, the object id is (2 << 10) + 5 = 2053.
    for (u32 tries = _free_id_count; tries && id == GAME_OBJECT_INVALID_ID; --tries) {
        const u32 local = _free_ids[_free_id_head];
        _free_id_head = (_free_id_head + 1) % ID_RING_SIZE;
        --_free_id_count;
        if (!game_object_exists((_own_index << 10) + local))
            id = (_own_index << 10) + local;
        else
            _free_ids[(_free_id_head + _free_id_count++) % ID_RING_SIZE] = u16(local);
    }
    // The list can be full although an id was found; that id then goes back to the ring so it is
    // not lost.
    if (id == GAME_OBJECT_INVALID_ID || _replicated_count == GAME_OBJECT_LOCAL_IDS) {
        if (id != GAME_OBJECT_INVALID_ID) give_local_id(id);
        logging::log(
            LOG_ERROR, OBJECTS_CHANNEL,
            temp_printf("Cannot create a game object: all %u object ids are in use", GAME_OBJECT_LOCAL_IDS));
        return GAME_OBJECT_INVALID_ID;
    }
    GameObjectRecord &r = make_object(id, type, _own);
    if (object.data_size) memcpy(r.fields, values, object.data_size);
    append_replicated(id); // every peer's state starts "not created": the replication cycle sends it
    return id;
}

// Writing through the returned pointer does not move the change counter, so build_update_list
// would not see such a change; set_game_object_field is the way that does.
void *GameSession::game_object_data(u32 id, u32 &type) {
    GameObjectRecord *r = find_object(id);
    if (!r) return nullptr;
    type = r->type;
    return r->fields;
}

// An unknown object yields 0.
PeerId GameSession::game_object_owner(u32 id) const {
    const GameObjectRecord *r = find_object(id);
    return r ? r->owner : 0;
}

// Fails without touching any counter when the object or field is unknown or set_object_field
// refuses the value.
bool GameSession::set_game_object_field(u32 id, u32 field, const void *value) {
    GameObjectRecord *r = find_object(id);
    if (!r || field >= _config->objects[r->type].field_count) return false;
    if (!set_object_field(*_config, _config->objects[r->type], field, r->fields, value)) return false;
    const u32 position = replicated_position(id);
    // A peer's waiting time starts at the first change it lacks. If it has acknowledged 4 and the
    // counter is 4, the clock starts now; at the next change the counter is 5 and the earlier
    // start stays. The comparison must therefore come before the counter moves.
    if (position != NOT_FOUND)
        for (GameSessionPeer &p : _peers)
            if (p.objects && sends_to(r->owner, p.id) &&
                p.objects[position].acknowledged == r->change_counter)
                p.objects[position].stale_since = _clock;
    r->field_counters[field] = ++r->change_counter;
    return true;
}

// The destroy message goes first, while the record, its position and the peers' states are all
// still there.
void GameSession::destroy_game_object(u32 id) {
    const GameObjectRecord *r = find_object(id);
    if (!r) return;
    send_destroy(id, *r);
    const u32 position = replicated_position(id);
    if (position != NOT_FOUND) remove_replicated(position, true);
    give_local_id(id);
    free_object(id);
}

// Has no effect unless the object is replicated and the peer has states. The multiplier belongs to
// this one pair of object and peer.
void GameSession::set_game_object_priority(u32 id, PeerId peer, float multiplier) {
    const u32 position = replicated_position(id);
    const i32 at = find_peer(peer);
    if (position != NOT_FOUND && at >= 0 && _peers[u32(at)].objects)
        _peers[u32(at)].objects[position].priority_multiplier = multiplier;
}

// Appends to out without clearing it, in table order rather than by age.
void GameSession::objects_owned_by(PeerId peer, Array<u32> &out) const {
    for (const auto &e : _object_table)
        if (e.value.owner == peer) out.push_back(e.key);
}

} // namespace tarrowen
