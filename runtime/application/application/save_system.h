#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/proxy_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/thread/command_thread.h"

namespace tarrowen {

class ThreadManager;

extern const char *const SAVEDATA_INVALID_FILENAME;
extern const char *const SAVEDATA_IO_ERROR;
extern const char *const SAVEDATA_ERROR_MISSING;
extern const char *const SAVEDATA_BROKEN;

enum SaveResultKind : u32 { SAVE_RESULT = 0, LOAD_RESULT = 1 };

struct SaveResult {
    u32 kind;
    bool done;
    const char *error; // one of the SAVEDATA_ texts; null for success
    float progress;
};

struct LoadResult {
    u32 kind;
    Allocator *allocator; // owns `data`
    bool done;
    const char *error;
    float progress;
    u8 *data;
    u32 size;
};

// Saves and loads named games on the "save_system" command thread; requests, results and release
// belong to the main thread, which collects finished work in `update` once per frame.
class SaveSystem {
public:
    struct TokenEntry {
        u32 token;
        void *record; // SaveResult or LoadResult, told apart by `kind`
    };

    SaveSystem(ThreadManager &thread_manager, const char *folder);
    virtual ~SaveSystem();
    SaveSystem(const SaveSystem &) = delete;
    SaveSystem &operator=(const SaveSystem &) = delete;

    // Null when the token was never issued or has been released.
    virtual void *find_result(u32 token);

    // `data` comes from `allocator` and passes to the save system.
    u32 save(const char *name, u8 *data, u32 size);
    u32 load(const char *name);
    void release(u32 token);
    void update() { command_thread.update(); }

    ProxyAllocator allocator; // "save"
    CommandThread command_thread;
    Array<TokenEntry> tokens; // sorted by token
    u32 last_token;
    FileClient file_client; // rooted at the save folder

private:
    TokenEntry *find_entry(u32 token);
    u32 add(void *record);
    void destroy_record(void *record);
};

// The process's save system, or null.
SaveSystem *save_system();

// A save's file names are the name with ".sav", ".new" or ".old": each must fit a file system's
// 255-byte names.
enum : u32 { SAVE_NAME_MAX_LENGTH = 251 };

// 1 to `SAVE_NAME_MAX_LENGTH` characters of "abcdefghijklmnopqrstuvwxyz0123456789_-".
bool is_valid_save_name(const char *name);

// Null and nothing made when the platform settings have no `save_dir`.
SaveSystem *setup_save_system(ThreadManager &thread_manager, ConstConfigItem platform_settings);
SaveSystem *create_save_system(ThreadManager &thread_manager, const char *folder);
void destroy_save_system(SaveSystem *system);

} // namespace tarrowen
