#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/sorted_id_table.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/command_thread.h"

class ISteamRemoteStorage;

namespace tarrowen {

enum CloudKind : u32 { CLOUD_LOAD = 300, CLOUD_SAVE = 301, CLOUD_FORGET = 302, CLOUD_DELETE = 303 };
enum CloudState : u32 { CLOUD_PENDING = 1, CLOUD_DONE = 2 };
enum CloudError : u32 {
    CLOUD_NO_ERROR = 0,
    CLOUD_SAVE_FAILED = 1,
    CLOUD_NON_EXISTING_FILE = 2,
    CLOUD_UNSUPPORTED_VERSION = 3,
    CLOUD_BROKEN_FILE = 4,
    CLOUD_FORGET_FAILED = 5,
    CLOUD_DELETE_FAILED = 6,
};

// A cloud file: u32 magic words 0x6B1CFDD4 and 0xCC237B5F, u32 version 1, then the save blob of
// the data. A file without the words, or shorter than the header, is taken as the data itself.
enum : u32 {
    CLOUD_FILE_MAGIC_0 = 0x6B1CFDD4,
    CLOUD_FILE_MAGIC_1 = 0xCC237B5F,
    CLOUD_FILE_VERSION = 1,
    CLOUD_FILE_HEADER = 12,
    CLOUD_LOAD_ATTEMPTS = 10,
    CLOUD_RETRY_MS = 500,
};

inline const char *const CLOUD_CHANNEL = "SteamCloud";

// The script's name of an error; null for none.
const char *cloud_error_name(u32 error);

struct CloudRecord {
    explicit CloudRecord(Allocator &a) : data(a) {}
    u32 kind;
    u32 state = CLOUD_PENDING;
    u32 error = CLOUD_NO_ERROR;
    Array<u8> data; // a finished load's data
};

// Named files in the user's remote storage, written and read on the "steam_cloud" thread. Each
// request gets a token (from 1, never reused) whose record the main thread reads until it closes
// it; results are published in `update`.
class SteamCloud {
public:
    using SleepFunction = void (*)(u32 milliseconds);

    // Null without the storage interface or when the cloud is off for the app.
    static SteamCloud *create(Allocator &a, ThreadManager &threads);

    // `storage` is used from the command thread only; `sleep` waits between load attempts.
    SteamCloud(ThreadManager &threads, ISteamRemoteStorage &storage, SleepFunction sleep);
    ~SteamCloud();
    SteamCloud(const SteamCloud &) = delete;
    SteamCloud &operator=(const SteamCloud &) = delete;

    // Takes the data (an array over `allocator`).
    u32 save(const char *name, Array<u8> &data);
    u32 load(const char *name);
    u32 forget(const char *name);
    u32 remove(const char *name);
    CloudRecord *find(u32 token);
    void close(u32 token);
    void update();

    ChildAllocator allocator;
    ISteamRemoteStorage *storage;
    SleepFunction sleep;
    SortedIdTable tokens;
    u32 last_token = 0;
    CommandThread commands; // last, so its worker stops before the rest goes

private:
    // The next token with its new record.
    u32 open_token(u32 kind);
};

} // namespace tarrowen
