#pragma once

#include "foundation/memory/allocator.h"
#include "occl/occl.h"

namespace tarrowen {

struct InputArchive;
struct IdString64;

// The allocator interface the occlusion kit calls, over the engine's "umbra_generic_allocator".
class UmbraAllocatorAdapter : public occl::Allocator {
public:
    explicit UmbraAllocatorAdapter(tarrowen::Allocator &backing) : backing(&backing) {}
    void *allocate(size_t size) override;
    void deallocate(void *pointer) override;

private:
    tarrowen::Allocator *backing;
};

// The "tome" type's callbacks: the resource's data is the kit's tome. One adapter serves every
// loaded tome; it lives from the first load while none is loaded to the destroy of the last one.
namespace tome_resource {
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);
void destroy(void *user_data, void *tome, Allocator &allocator, void *context);
// The adapter while any tome is loaded, else null.
UmbraAllocatorAdapter *adapter();
} // namespace tome_resource

} // namespace tarrowen
