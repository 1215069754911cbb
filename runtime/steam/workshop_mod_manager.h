#pragma once

#include "application/application/mod_manager.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/resource/resource_id.h"
#include "foundation/thread/command_thread.h"

#include <atomic>

namespace tarrowen {
class FileClient;
class FileSystem;
} // namespace tarrowen

namespace tarrowen::steam {

// The workshop's subscribed items as mods: each installed item folder holding exactly one ".mod"
// file is a mod described by that file; a folder without one but with exactly one bundle named by
// 16 lower-case hex digits and ".mod_bundle" is a bundle-only mod. The scan runs on the
// "ModManager" thread; the main thread sees its result once `is_scanning` has said false.
class ModManager final : public tarrowen::ModManager {
public:
    enum : u32 { MAX_DESCRIPTION = 1u << 20 };

    // A package a bundle-only mod's bundle holds: its name id and the resources it lists.
    struct ModPackage {
        u64 name;
        Array<ResourceId> *resources;
    };

    struct ModRecord {
        ModRecord(Allocator &a, const char *folder);
        ~ModRecord();
        ModRecord(const ModRecord &) = delete;
        ModRecord &operator=(const ModRecord &) = delete;
        Allocator *allocator;
        DynamicString file_name;    // the ".mod" or ".mod_bundle" file in the folder
        DynamicString stream_name;  // bundle-only mods: the bundle's stream file
        Array<ResourceId> contents; // bundle-only mods: the bundle's table of contents
        DynamicString info;
        Array<ModPackage> packages; // bundle-only mods
        DynamicString folder;
        FileClient *file_client; // rooted at the folder, kept from leaving it
        u64 item_id = 0;
        bool info_loaded = false;
    };

    explicit ModManager(ThreadManager &threads);
    ~ModManager() override;
    ModManager(const ModManager &) = delete;
    ModManager &operator=(const ModManager &) = delete;

    bool start_scan(bool start) override;
    bool is_scanning() override;
    u32 num_mods() override;
    ModText mod_info(u32 mod) override;
    // Null when the package's bundle is missing or damaged (a warning names it).
    ResourcePackage *resource_package(ResourceManager &resource_manager, u32 mod, const char *name) override;
    void release_resource_package(ResourcePackage *package) override;
    u64 mod_id(u32 mod) override;

    // On the "ModManager" thread.
    void scan();
    void scan_done() { scanning = false; }

    // Frees the records once the thread (declared after it, so destroyed first) has stopped.
    struct RecordOwner {
        ModManager *manager;
        ~RecordOwner();
    };

    ChildAllocator allocator;
    Array<ModRecord *> mods;
    RecordOwner records;
    CommandThread thread;
    std::atomic<bool> scanning;

    void clear();
};

// Reads a bundle-only mod's bundle `m.file_name` through `file_system` into the record: its table of
// contents, its description (the "mod" resource after 16 bytes) and its package lists. Downloaded
// content: a bundle that is empty or damaged is refused with a warning naming it, never fatal.
bool read_bundle_mod(FileSystem &file_system, ModManager::ModRecord &m, Allocator &allocator);

} // namespace tarrowen::steam
