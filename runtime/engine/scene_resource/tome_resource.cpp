/*
 * Loads and frees occlusion tomes that share one allocator adapter. The first load creates the
 * adapter, a count follows the tomes that use it, and the destroy that brings the count to 0
 * deletes it. The adapter is made with one call's allocator and deleted with another's, so loads
 * and destroys must be given the same one.
 */
#include "engine/scene_resource/tome_resource.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

void *UmbraAllocatorAdapter::allocate(size_t size) {
    return backing->allocate(size, 32).pointer;
}

void UmbraAllocatorAdapter::deallocate(void *pointer) {
    backing->deallocate(pointer);
}

namespace tome_resource {

namespace {

// Loads run on the resource loader thread and destroys on the main thread.
Mutex adapter_lock;
UmbraAllocatorAdapter *shared_adapter = nullptr;
u32 loaded_tomes = 0;

} // namespace

// Null while no tome is loaded. The lock covers only the read, so the pointer is good only as long
// as some tome stays loaded.
UmbraAllocatorAdapter *adapter() {
    ScopedLock lock(adapter_lock);
    return shared_adapter;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    logging::log(LOG_INFO, "Umbra",
                 temp_printf("Loading umbra tome '%s'", name ? name->to_string() : IdString64().to_string()));
    const u64 size = archive.remaining();
    TW_ASSERT(size < 0xFFFFFFFF, "A tome of %llu bytes is too large", (unsigned long long)size);
    void *bytes = a.allocate(size ? size : 1, 32).pointer;
    archive.read(bytes, u32(size));

    // A copy of the pointer lets load_tome run outside the lock. The count is raised first: if a
    // destroy drops it from 2 to 1 meanwhile, the adapter stays.
    UmbraAllocatorAdapter *adapter;
    {
        ScopedLock lock(adapter_lock);
        if (!shared_adapter)
            shared_adapter = make_new<UmbraAllocatorAdapter>(a, memory_globals::umbra_allocator());
        // The adapter outlives every tome loaded through it.
        ++loaded_tomes;
        adapter = shared_adapter;
    }
    const occl::Tome *tome = occl::load_tome(bytes, size, adapter);
    a.deallocate(bytes);
    return const_cast<occl::Tome *>(tome);
}

void destroy(void *, void *tome, Allocator &a, void *) {
    logging::log(LOG_INFO, "Umbra", "Unload tome");
    ScopedLock lock(adapter_lock);
    // The tome goes back through the adapter, so this must come before the adapter is deleted.
    occl::free_tome(static_cast<const occl::Tome *>(tome), shared_adapter);
    if (loaded_tomes > 0) --loaded_tomes;
    if (loaded_tomes == 0 && shared_adapter) {
        make_delete(a, shared_adapter);
        shared_adapter = nullptr;
    }
}

} // namespace tome_resource

} // namespace tarrowen
