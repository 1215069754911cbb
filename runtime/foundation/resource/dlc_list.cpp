#include "foundation/resource/dlc_list.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/event.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_context.h"

namespace tarrowen {

DLCList::DLCList(ThreadManager &tm, const char *data_root)
    : allocator("dlclist", memory_globals::default_allocator()), thread_manager(&tm), file_system(data_root),
      scanning(0), thread(nullptr), items(allocator) {}

DLCList::~DLCList() {
    // Also after the scan has cleared `scanning`: its thread may still be on its way out.
    wait_for_scan_thread();
}

void DLCList::wait_for_scan_thread() {
    if (!thread || thread == os::INVALID_THREAD_HANDLE) return;
    os::wait_for_thread(thread, os::WAIT_INFINITE);
    os::close_thread_handle(thread);
    thread = nullptr;
}

void DLCList::start_scan() {
    ScopedLock guard(lock);
    // The previous scan has ended; only its handle is left.
    wait_for_scan_thread();
    items.clear();
    scanning = 1;
    // The thread cannot finish before the lock is released, so its handle is still registered.
    u32 id = thread_manager->start_thread("dlclist", scan_thread, this, 0, NO_AFFINITY);
    thread = id ? thread_manager->thread_handle(id) : nullptr;
    if (!id) scanning = 0;
}

bool DLCList::is_scanning() {
    ScopedLock guard(lock);
    return scanning != 0;
}

void DLCList::copy_items(Array<DLCItem> &out) {
    ScopedLock guard(lock);
    for (const DLCItem &item : items) {
        out.push_back(DLCItem(out.allocator()));
        out[out.size() - 1].name = item.name.c_str();
        out[out.size() - 1].package = item.package.c_str();
    }
}

void DLCList::scan_thread(void *user_data) {
    Allocator &a = memory_globals::default_allocator();
    error_context::make_thread_error_context(a);
    static_cast<DLCList *>(user_data)->scan();
    error_context::shutdown_thread(a);
}

void DLCList::scan() {
    if (file_system.exists("dlc")) {
        Array<FileSystem::Entry> entries(allocator);
        file_system.entries("dlc", entries);
        for (const FileSystem::Entry &entry : entries) {
            if (!dlc_description::is_description_name(entry.name.c_str())) continue;
            DynamicString path = path::join("dlc", entry.name.c_str(), allocator);
            ErrorContextScope context("Loading", path.c_str());
            // open_input has logged why it failed; the scan goes on.
            InputBufferResult file = file_system.open_input(path.c_str(), allocator, false);
            if (file.error) continue;
            u64 size = file.buffer->size;
            InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(file.buffer), 0, size, allocator);
            DLCItem item(allocator);
            if (!dlc_description::read(archive, item)) continue;
            ScopedLock guard(lock);
            items.push_back(item);
        }
    }
    ScopedLock guard(lock);
    scanning = 0;
}

} // namespace tarrowen
