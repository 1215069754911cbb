/*
 * Copies a level's bytes into one block from the caller's allocator, behind a head that holds
 * their length, and gives out pointers into that block until it is freed.
 */
#include "occl/occl.h"

#include <cstring>

namespace occl {

// The tome's bytes follow its head in one block.
struct Tome {
    size_t size;
};

const Tome *load_tome(const void *buffer, size_t size, Allocator *allocator) {
    // Size 0 with a null buffer is accepted and gives a tome that is only a head.
    if (!allocator || (!buffer && size)) return nullptr;
    void *block = allocator->allocate(sizeof(Tome) + size);
    if (!block) return nullptr;
    Tome *tome = static_cast<Tome *>(block);
    tome->size = size;
    if (size) memcpy(tome + 1, buffer, size);
    return tome;
}

void free_tome(const Tome *tome, Allocator *allocator) {
    if (tome && allocator) allocator->deallocate(const_cast<Tome *>(tome));
}

const void *tome_data(const Tome *tome) {
    return tome + 1;
}

size_t tome_size(const Tome *tome) {
    return tome->size;
}

} // namespace occl
