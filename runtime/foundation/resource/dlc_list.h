#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/os/thread.h"
#include "foundation/resource/dlc_description.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class ThreadManager;

// The installed downloadable content: description files in the folder "dlc" of the data root, found
// by a scan on the thread "dlclist" whenever the scripts ask for one.
class DLCList {
public:
    DLCList(ThreadManager &thread_manager, const char *data_root);
    // Waits for a running scan.
    ~DLCList();
    DLCList(const DLCList &) = delete;
    DLCList &operator=(const DLCList &) = delete;

    // Empties the list and starts a scan; not while one runs.
    void start_scan();
    bool is_scanning();
    // Appends a copy of every item, its strings on `out`'s allocator.
    void copy_items(Array<DLCItem> &out);

    ChildAllocator allocator;
    ThreadManager *thread_manager;
    FileClient file_system;
    Mutex lock; // guards scanning and items
    u8 scanning;
    os::ThreadHandle thread;
    Array<DLCItem> items;

private:
    static void scan_thread(void *user_data);
    void scan();
    void wait_for_scan_thread();
};

} // namespace tarrowen
