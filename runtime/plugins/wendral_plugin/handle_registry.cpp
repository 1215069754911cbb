#include "handle_registry.h"

#include "wendralgamekit/gametraverselogic.h"
#include "wendralruntime/containers/array.h"

#include <atomic>

namespace wendral_plugin {

namespace {

struct HandleEntry {
    const void *object = nullptr; // null: an empty slot
    const void *owner = nullptr;
    HandleType type = HandleType::None;
    bool live = false; // false: released, kept so that the error can say so
    bool owns = false; // some handle was registered with this one as its owner
};

// Open addressing over a power-of-two table, at most half full. Released entries stay until the
// table is rebuilt, which keeps only the live ones.
Ostra::Array<HandleEntry> handle_table;
uint32_t handle_slots_used = 0; // live and released entries
std::atomic_flag handle_lock = ATOMIC_FLAG_INIT;

struct HandleLock {
    HandleLock() {
        while (handle_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HandleLock() { handle_lock.clear(std::memory_order_release); }
};

uint32_t handle_slot_of(const void *object, uint32_t mask) {
    const uint64_t key = uint64_t(uintptr_t(object)) >> 3;
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// The entry of the object, or the empty slot where it would go; null without a table.
HandleEntry *find_handle(const void *object) {
    const uint32_t capacity = uint32_t(handle_table.GetSize());
    if (capacity == 0) return nullptr;
    const uint32_t mask = capacity - 1;
    for (uint32_t i = handle_slot_of(object, mask);; i = (i + 1) & mask) {
        HandleEntry &entry = handle_table[i];
        if (!entry.object || entry.object == object) return &entry;
    }
}

bool rebuild_handles(uint32_t live) {
    uint32_t capacity = 64;
    while (capacity < live * 4)
        capacity *= 2;
    Ostra::Array<HandleEntry> old;
    if (!old.Assign(handle_table)) return false;
    if (!handle_table.Resize(0) || !handle_table.Resize(capacity)) return false;
    handle_slots_used = 0;
    for (Ostra::uptr i = 0; i < old.GetSize(); ++i) {
        if (!old[i].object || !old[i].live) continue;
        *find_handle(old[i].object) = old[i];
        ++handle_slots_used;
    }
    return true;
}

bool is_live(const void *object) {
    const HandleEntry *entry = find_handle(object);
    return entry && entry->object && entry->live;
}

void release_handle_locked(const void *object) {
    HandleEntry *entry = find_handle(object);
    if (!entry || !entry->object || !entry->live) return;
    entry->live = false;
    entry->owner = nullptr;
    if (!entry->owns) return;
    // What it owned goes with it, and what that owned: a pass per level of ownership.
    for (bool changed = true; changed;) {
        changed = false;
        for (Ostra::uptr i = 0; i < handle_table.GetSize(); ++i) {
            HandleEntry &e = handle_table[i];
            if (!e.live || !e.owner || is_live(e.owner)) continue;
            e.live = false;
            e.owner = nullptr;
            changed = true;
        }
    }
}

} // namespace

const char *handle_type_name(HandleType type) {
    static const char *const names[] = {
        "nothing",
        "WendralWorld",
        "WendralBot",
        "WendralNavData",
        "WendralTagVolume",
        "WendralBoxObstacle",
        "WendralCylinderObstacle",
        "WendralSmartObjectInterval",
        "WendralTraverseLogic",
        "WendralTagLayerCostTable",
        "WendralCostMap",
        "WendralCostMapVolume",
        "WendralTagCostTable",
        "WendralAStar",
        "WendralQueryDynamicOutput",
        "WendralGeneration",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == size_t(HandleType::Count));
    return names[size_t(type) < size_t(HandleType::Count) ? size_t(type) : 0];
}

void register_handle(const void *object, HandleType type, const void *owner) {
    if (!object) return;
    HandleLock guard;
    if ((handle_slots_used + 1) * 2 > handle_table.GetSize()) {
        uint32_t live = 0;
        for (Ostra::uptr i = 0; i < handle_table.GetSize(); ++i)
            live += handle_table[i].object && handle_table[i].live;
        // Out of memory: the object stays unknown, so scripts refuse it rather than misuse it.
        if (!rebuild_handles(live + 1)) return;
    }
    HandleEntry *entry = find_handle(object);
    if (entry->object && entry->live && entry->type == type) return;
    if (!entry->object) ++handle_slots_used;
    *entry = HandleEntry{object, owner, type, true, false};
    if (!owner) return;
    HandleEntry *owning = find_handle(owner);
    if (owning->object && owning->live)
        owning->owns = true;
    else
        entry->owner = nullptr; // nothing to go with
}

void release_replaced_layer_table(Ostra::GameTraverseLogicUserData *game,
                                  const Ostra::NavTagLayerCostTable *next) {
    if (!game) return;
    const Ostra::Ptr<Ostra::NavTagLayerCostTable> previous = game->GetLayerCostTable();
    // The traverse logic's reference and this one.
    if (previous && previous.Get() != next && previous->GetRefCount() == 2) release_handle(previous.Get());
}

void release_handle(const void *object) {
    if (!object) return;
    HandleLock guard;
    release_handle_locked(object);
}

HandleState handle_state(const void *object, HandleType &type) {
    type = HandleType::None;
    HandleLock guard;
    const HandleEntry *entry = object ? find_handle(object) : nullptr;
    if (!entry || !entry->object) return HandleState::Unknown;
    type = entry->type;
    return entry->live ? HandleState::Live : HandleState::Released;
}

void clear_handles() {
    HandleLock guard;
    handle_table.ClearAndRelease();
    handle_slots_used = 0;
}

} // namespace wendral_plugin
