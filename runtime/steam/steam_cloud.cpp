/*
 * Turns saves, loads and removals of cloud files into commands whose `execute` does the slow
 * storage work and whose `complete` writes the outcome into the request's record. A request opens
 * its token and record, pushes the command and returns at once; the caller runs `update`, looks at
 * the record through `find` until it is CLOUD_DONE, then calls `close`. Commands carry the token
 * instead of a record pointer, so closing a request early merely drops its result.
 */
#include "steam/steam_cloud.h"

#include "application/application/save_blob.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "foundation/utility/log.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

// All three arguments are passed whatever the format uses, since printf ignores surplus ones. A
// line longer than 511 characters is cut.
void cloud_log(u32 level, const char *format, const char *name, u32 a = 0, u32 b = 0) {
    char line[512];
    snprintf(line, sizeof line, format, name, a, b);
    logging::log(level, CLOUD_CHANNEL, line);
}

// The copy allows any alignment of `p`. Words are in the machine's own byte order, as
// `CloudSaveCommand` writes them.
u32 read_word(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// `record` reads the token table, which the main thread changes without a lock, so it belongs in
// `complete` and must not be called from `execute`.
class CloudCommand : public Command {
public:
    CloudCommand(SteamCloud &cloud, u32 token, const char *name)
        : cloud(&cloud), token(token), name(cloud.allocator, name) {}
    // The record when its token is still open.
    CloudRecord *record() { return cloud->find(token); }
    SteamCloud *cloud;
    u32 token;
    DynamicString name;
};

class CloudSaveCommand final : public CloudCommand {
public:
    CloudSaveCommand(SteamCloud &cloud, u32 token, const char *name, Array<u8> &payload)
        : CloudCommand(cloud, token, name), data(cloud.allocator) {
        // Swapping takes the bytes without a copy and leaves the caller's array empty. Both arrays
        // must use the cloud's allocator.
        data.swap(payload);
    }
    void execute() override {
        Array<u8> file(cloud->allocator);
        // The blob is encoded behind room for the header, which is filled in afterwards because
        // `file` has no storage before the encoding. Three words of 4 bytes make up the 12 of
        // CLOUD_FILE_HEADER.
        encode_save_blob(data.data(), data.size(), file, CLOUD_FILE_HEADER);
        const u32 header[3] = {CLOUD_FILE_MAGIC_0, CLOUD_FILE_MAGIC_1, CLOUD_FILE_VERSION};
        memcpy(file.data(), header, CLOUD_FILE_HEADER);
        success = cloud->storage->FileWrite(name.c_str(), file.data(), i32(file.size()));
        if (!success) cloud_log(LOG_ERROR, "Failed to write `%s`", name.c_str());
    }
    bool complete() override {
        if (CloudRecord *r = record()) {
            r->state = CLOUD_DONE;
            r->error = success ? CLOUD_NO_ERROR : CLOUD_SAVE_FAILED;
        }
        return true;
    }
    Array<u8> data;
    bool success = false;
};

class CloudLoadCommand final : public CloudCommand {
public:
    CloudLoadCommand(SteamCloud &cloud, u32 token, const char *name)
        : CloudCommand(cloud, token, name), data(cloud.allocator) {}

    void execute() override {
        ISteamRemoteStorage &storage = *cloud->storage;
        const char *file = name.c_str();
        Array<u8> buffer(cloud->allocator);
        // A missing file fails at once, while an empty file or a short read is tried again. The
        // wait stands before a repeated attempt, so ten failed attempts cost nine waits, 4.5
        // seconds in all, and commands queued behind this one wait as long.
        for (u32 attempt = 0;;) {
            if (attempt > 0) cloud->sleep(CLOUD_RETRY_MS);
            ++attempt;
            if (!storage.FileExists(file)) {
                cloud_log(LOG_ERROR, "File `%s` not found", file);
                error = CLOUD_NON_EXISTING_FILE;
                return;
            }
            const i32 size = storage.GetFileSize(file);
            // A file of 0 bytes ends as broken, but saved empty data does not come here, as its
            // file holds at least the header.
            if (size <= 0) {
                if (attempt >= CLOUD_LOAD_ATTEMPTS) {
                    cloud_log(LOG_ERROR, "File `%s` is empty", file);
                    error = CLOUD_BROKEN_FILE;
                    return;
                }
                cloud_log(LOG_INFO, "File `%s` is empty, retrying...", file);
                continue;
            }
            // Sized anew for each attempt, since the file may have grown or shrunk during the
            // wait.
            buffer.resize(u32(size));
            const i32 read = storage.FileRead(file, buffer.data(), size);
            if (read != size) {
                if (attempt >= CLOUD_LOAD_ATTEMPTS) {
                    cloud_log(LOG_ERROR, "File `%s` could not be loaded fully %u != %u", file, u32(read),
                              u32(size));
                    error = CLOUD_BROKEN_FILE;
                    return;
                }
                cloud_log(LOG_INFO, "File `%s` has mismatched size %u != %u, retrying...", file, u32(read),
                          u32(size));
                continue;
            }
            break;
        }
        const u8 *p = buffer.data();
        // The length test comes first and keeps all three header reads inside the buffer. An
        // 11-byte file is handed over as it stands and counts as a success.
        if (buffer.size() < CLOUD_FILE_HEADER || read_word(p) != CLOUD_FILE_MAGIC_0 ||
            read_word(p + 4) != CLOUD_FILE_MAGIC_1) {
            data.swap(buffer);
            return;
        }
        const u32 version = read_word(p + 8);
        if (version != CLOUD_FILE_VERSION) {
            cloud_log(LOG_ERROR, "File `%s` has unsupported version %u", file, version);
            error = CLOUD_UNSUPPORTED_VERSION;
            return;
        }
        // The blob reader refuses sizes above MAX_SAVE_BLOB_SIZE before allocating for them.
        if (!decode_save_blob(p, buffer.size(), data, CLOUD_FILE_HEADER)) {
            cloud_log(LOG_ERROR, "File `%s` is broken", file);
            error = CLOUD_BROKEN_FILE;
        }
    }
    bool complete() override {
        if (CloudRecord *r = record()) {
            r->state = CLOUD_DONE;
            r->error = error;
            // After an error the record's data stays empty, so nothing from a blob that failed to
            // decode is published.
            if (error == CLOUD_NO_ERROR) r->data.swap(data);
        }
        return true;
    }
    Array<u8> data;
    u32 error = CLOUD_NO_ERROR;
};

// Forgetting takes the file out of the cloud but keeps the local copy; deleting removes both.
class CloudRemoveCommand final : public CloudCommand {
public:
    CloudRemoveCommand(SteamCloud &cloud, u32 token, const char *name, bool forget)
        : CloudCommand(cloud, token, name), forget(forget) {}
    void execute() override {
        ISteamRemoteStorage &storage = *cloud->storage;
        success = forget ? storage.FileForget(name.c_str()) : storage.FileDelete(name.c_str());
        if (!success)
            cloud_log(LOG_ERROR, forget ? "Failed to forget `%s`" : "Failed to delete `%s`", name.c_str());
    }
    bool complete() override {
        if (CloudRecord *r = record()) {
            r->state = CLOUD_DONE;
            r->error = success ? CLOUD_NO_ERROR : forget ? CLOUD_FORGET_FAILED : CLOUD_DELETE_FAILED;
        }
        return true;
    }
    bool forget;
    bool success = false;
};

} // namespace

// Indexed by CloudError, so the names must keep the enum's order: 5 gives "forget_failed". A code
// past the end, such as 7, reads as "broken_file".
const char *cloud_error_name(u32 error) {
    static const char *const names[] = {
        nullptr,       "save_failed",   "non_existing_file", "unsupported_version",
        "broken_file", "forget_failed", "delete_failed"};
    return error < sizeof names / sizeof names[0] ? names[error] : "broken_file";
}

SteamCloud *SteamCloud::create(Allocator &a, ThreadManager &threads) {
    memory_globals::NewDeleteTrapOff trap_off;
    ISteamRemoteStorage *storage = SteamRemoteStorage();
    if (!storage || !storage->IsCloudEnabledForApp()) return nullptr;
    return make_new<SteamCloud>(a, threads, *storage, &os::sleep_milliseconds);
}

// `allocator` has to be the first member, because the token table and the command thread are built
// over it.
SteamCloud::SteamCloud(ThreadManager &threads, ISteamRemoteStorage &storage, SleepFunction sleep)
    : allocator("steam_cloud", memory_globals::default_allocator()), storage(&storage), sleep(sleep),
      tokens(allocator), commands(allocator, threads, 16, "steam_cloud") {}

SteamCloud::~SteamCloud() {
    commands.update();
    // Each `close` shortens the table, so the last pair is fetched afresh until none is left. The
    // worker may still be running here, but it holds no pointer to a record.
    while (!tokens.pairs.empty())
        close(tokens.pairs[tokens.pairs.size() - 1].key);
}

u32 SteamCloud::open_token(u32 kind) {
    const u32 token = ++last_token;
    CloudRecord *r = make_new<CloudRecord>(allocator, allocator);
    r->kind = kind;
    // Appending keeps the table sorted because each token is greater than the one before it.
    tokens.append(token, u64(reinterpret_cast<uintptr_t>(r)));
    return token;
}

// The record is opened before the push, so it exists however soon the command completes. The same
// order holds for the other three requests.
u32 SteamCloud::save(const char *name, Array<u8> &data) {
    const u32 token = open_token(CLOUD_SAVE);
    commands.push(make_new<CloudSaveCommand>(allocator, *this, token, name, data));
    return token;
}

u32 SteamCloud::load(const char *name) {
    const u32 token = open_token(CLOUD_LOAD);
    commands.push(make_new<CloudLoadCommand>(allocator, *this, token, name));
    return token;
}

u32 SteamCloud::forget(const char *name) {
    const u32 token = open_token(CLOUD_FORGET);
    commands.push(make_new<CloudRemoveCommand>(allocator, *this, token, name, true));
    return token;
}

u32 SteamCloud::remove(const char *name) {
    const u32 token = open_token(CLOUD_DELETE);
    commands.push(make_new<CloudRemoveCommand>(allocator, *this, token, name, false));
    return token;
}

// Null stands for a closed or unknown token. Records are allocated one by one, so a pointer stays
// good while other requests come and go, until its own token is closed.
CloudRecord *SteamCloud::find(u32 token) {
    return reinterpret_cast<CloudRecord *>(uintptr_t(tokens.get(token)));
}

// An unknown token is ignored, so a second close does nothing. The record's data is freed with it;
// swap it out first to keep it.
void SteamCloud::close(u32 token) {
    CloudRecord *r = find(token);
    if (!r) return;
    make_delete(allocator, r);
    tokens.remove(token);
}

// Until this runs, a request whose work is finished still shows CLOUD_PENDING.
void SteamCloud::update() {
    commands.update();
}

} // namespace tarrowen
