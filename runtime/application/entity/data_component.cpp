/*
 * Stores a growable property block per component instance and reads or writes values in it by id.
 * A block comes into being on the first set() of an instance or arrives whole from spawn data
 * through adopt_block(). The slots in `blocks` own their memory and null means that no value was
 * set yet, so code that moves, replaces or drops an instance must leave a single slot owning each
 * block.
 */
#include "application/entity/data_component.h"

#include "application/entity/entity_spawner.h"
#include "application/entity/property_block.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// Spawn data: the blocks of the instances back to back, each as long as its capacity says.
void spawn_blocks(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                  u32 data_size) {
    auto &self = *static_cast<DataComponentManager *>(context);
    const u8 *at = static_cast<const u8 *>(data);
    u32 left = data_size;
    for (u32 i = 0; i < n; ++i) {
        // The capacity read below sets both the copy size and the step to the next block, so the
        // block is checked against the remaining bytes first. With blocks of 64 and 128 bytes in
        // 192 bytes of data, the second is checked against 128.
        TW_ASSERT(property_block::validate(at, left),
                  "Corrupt entity data: the data block of instance %u does not hold together", i);
        u32 capacity;
        memcpy(&capacity, at, 4);
        const u32 instance = u32(self.create_instance(entities[indices[i]]));
        self.adopt_block(instance, at, capacity);
        at += capacity;
        left -= capacity;
    }
}

} // namespace

DataComponentManager::DataComponentManager(Allocator &backing, EntityManager &entities)
    : MultiComponentManager("data_component", backing, entities), blocks(nullptr) {}

DataComponentManager::~DataComponentManager() {
    for (u32 i = 1; i < count; ++i)
        allocator.deallocate(blocks[i]);
}

bool DataComponentManager::set(u32 instance, u32 id, const PropertyValue &value) {
    if (value.type > PropertyValue::FLOATS) {
        logging::log(LOG_ERROR, "DataComponent", temp_printf("Unknown property type %u", value.type));
        return false;
    }
    void *&block = blocks[instance];
    if (!block) {
        block = allocator.allocate(property_block::FIRST_CAPACITY, 4).pointer;
        property_block::init(block, property_block::FIRST_CAPACITY);
    }
    // A large value can take several rounds: a block of 256 bytes that needs 900 goes through 512
    // to 1024. When the limit stops the growth, the earlier values remain and the block keeps the
    // size it had reached.
    while (!property_block::set(block, id, value)) {
        const u32 capacity = static_cast<property_block::Header *>(block)->capacity * 2;
        if (capacity > property_block::MAX_CAPACITY) {
            logging::log(LOG_ERROR, "DataComponent",
                         temp_printf("A value of %llu bytes does not fit a data block of %u bytes",
                                     (unsigned long long)value.size, u32(property_block::MAX_CAPACITY)));
            return false;
        }
        void *larger = allocator.allocate(capacity, 4).pointer;
        property_block::init(larger, capacity);
        // Twice the capacity always holds what the block held.
        property_block::rebuild(block, larger);
        allocator.deallocate(block);
        block = larger;
    }
    return true;
}

PropertyValue DataComponentManager::get(u32 instance, u32 id) {
    const void *block = blocks[instance];
    return block ? property_block::get(block, id) : PropertyValue{PropertyValue::NONE, nullptr, 0};
}

// `size` must equal the capacity in the block's header, because set() later doubles that number.
// Copying before freeing lets the source be the instance's own block.
void DataComponentManager::adopt_block(u32 instance, const void *block, u32 size) {
    void *copy = allocator.allocate(size, 4).pointer;
    memcpy(copy, block, size);
    allocator.deallocate(blocks[instance]);
    blocks[instance] = copy;
}

void DataComponentManager::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("data", spawn_blocks, nullptr, this);
}

void DataComponentManager::on_destroy(u32 instance) {
    allocator.deallocate(blocks[instance]);
    blocks[instance] = nullptr;
}

// The destination's old pointer is overwritten without being freed, so that slot must already be
// empty. Clearing the source prevents a second deallocation of the same block.
void DataComponentManager::move(u32 destination, u32 source) {
    blocks[destination] = blocks[source];
    blocks[source] = nullptr;
}

void DataComponentManager::relocate_data(void *data, u32, u32 old_capacity) {
    void **moved = static_cast<void **>(data);
    if (old_capacity) memcpy(moved, blocks, sizeof(void *) * old_capacity);
    blocks = moved;
}

} // namespace tarrowen
