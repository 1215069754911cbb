#pragma once

#include <cstddef>

// The occlusion kit: holds the precomputed occlusion data of a level (a tome) in memory that it
// gets through the caller's allocator interface.
namespace occl {

// What the kit allocates through. It frees a tome with the interface that loaded it.
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void *allocate(size_t size) = 0;
    virtual void deallocate(void *pointer) = 0;
};

struct Tome;

// Builds a tome from the bytes, which the caller may free afterwards. Null when the allocator gives
// no memory.
const Tome *load_tome(const void *buffer, size_t size, Allocator *allocator);
// Gives the tome's memory back through the allocator. A null tome is ignored.
void free_tome(const Tome *tome, Allocator *allocator);

// The tome's data as it was loaded.
const void *tome_data(const Tome *tome);
size_t tome_size(const Tome *tome);

} // namespace occl
