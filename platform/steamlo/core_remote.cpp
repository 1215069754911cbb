// Remote storage over the user's folder ROOT/<account>/remote. Names come from games and stored
// data, so one that could leave the folder ('/', '\\', "..", over MAX_REMOTE_NAME bytes) is
// refused. A write collects its chunks in ROOT/<account>/remote.tmp/<name> and is flushed and
// renamed over the old file on commit: a process killed mid-write leaves the old file or the new.
#include "steamlo/core.h"
#include "steamlo/storage_layouts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steamlo {

namespace {

enum : u32 { REMOTE_PATH = u32(PATH_LIMIT) + u32(MAX_REMOTE_NAME) + 32 };

bool remote_name_ok(const char *name) {
    const size_t n = strlen(name);
    if (n == 0 || n > MAX_REMOTE_NAME) return false;
    if (strchr(name, '/') || strchr(name, '\\') || strstr(name, "..")) return false;
    return strcmp(name, ".") != 0;
}

// The file's path in `leaf` ("remote" or "remote.tmp"), creating the folders when `create`.
bool remote_path(const CoreUser &u, const char *leaf, const char *name, bool create, char *out) {
    char folder[PATH_LIMIT + 16];
    if (!remote_name_ok(name) || !user_sibling_folder(u, leaf, folder, sizeof folder)) return false;
    if (create) {
        char account[PATH_LIMIT + 16];
        snprintf(account, sizeof account, "%s", folder);
        char *slash = strrchr(account, '/');
        if (slash) *slash = 0;
        mkdir(account, 0700);
        if (mkdir(folder, 0700) != 0 && errno != EEXIST) return false;
    }
    const int w = snprintf(out, REMOTE_PATH, "%s/%s", folder, name);
    return w > 0 && u32(w) < REMOTE_PATH;
}

// -1 when the file is absent or not a regular file.
i64 remote_file_size(const char *path) {
    struct stat s;
    if (stat(path, &s) != 0 || !S_ISREG(s.st_mode)) return -1;
    return i64(s.st_size);
}

bool remote_flush_and_rename(const char *from, const char *to) {
    const int fd = open(from, O_RDONLY);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced || rename(from, to) != 0) return false;
    // The rename itself reaches the disk with its folder.
    char folder[REMOTE_PATH];
    snprintf(folder, sizeof folder, "%s", to);
    char *slash = strrchr(folder, '/');
    if (slash) *slash = 0;
    const int dir = open(folder, O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

u32 remote_write_chunk(CoreUser &u, const char *name, u32 offset, const u8 *bytes, u32 n, Core::Call &c) {
    char path[REMOTE_PATH];
    bool ok = u64(offset) + n <= MAX_REMOTE_FILE && remote_path(u, "remote.tmp", name, true, path);
    if (ok && offset != 0 && remote_file_size(path) != i64(offset)) ok = false;
    if (ok) {
        FILE *f = fopen(path, offset == 0 ? "wb" : "ab");
        ok = f && fwrite(bytes, 1, n, f) == n;
        if (f && fclose(f) != 0) ok = false;
    }
    write_fields(c.out, ValueReply<u8>{ok});
    return STATUS_OK;
}

u32 remote_commit(CoreUser &u, const char *name, u32 total, Core::Call &c) {
    char pending[REMOTE_PATH], path[REMOTE_PATH];
    bool ok =
        remote_path(u, "remote.tmp", name, false, pending) && remote_path(u, "remote", name, true, path);
    if (ok && u.failing_writes) {
        --u.failing_writes;
        ok = false;
    }
    if (ok) ok = total <= MAX_REMOTE_FILE && remote_file_size(pending) == i64(total);
    if (ok) ok = remote_flush_and_rename(pending, path);
    if (!ok && remote_path(u, "remote.tmp", name, false, pending)) unlink(pending);
    write_fields(c.out, ValueReply<u8>{ok});
    return STATUS_OK;
}

u32 remote_read(CoreUser &u, const char *name, u32 offset, u32 at_most, Core::Call &c) {
    char path[REMOTE_PATH];
    const i64 size = remote_path(u, "remote", name, false, path) ? remote_file_size(path) : -1;
    if (size < 0 || offset > size) {
        write_fields(c.out, RemoteReadReply{});
        return STATUS_OK;
    }
    u32 whole = u32(size);
    if (offset == 0 && u.short_reads) {
        --u.short_reads;
        whole /= 2;
    }
    u32 n = whole > offset ? whole - offset : 0;
    if (n > at_most) n = at_most;
    if (n > REMOTE_CHUNK) n = REMOTE_CHUNK;
    static thread_local u8 chunk[REMOTE_CHUNK];
    FILE *f = fopen(path, "rb");
    const bool read = f && fseek(f, long(offset), SEEK_SET) == 0 && fread(chunk, 1, n, f) == n;
    if (f) fclose(f);
    write_fields(c.out, RemoteReadReply{read ? whole : 0, {chunk, read ? n : 0}});
    return STATUS_OK;
}

} // namespace

u32 Core::op_remote(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_REMOTE_CLOUD_ENABLED: {
        CloudEnabledRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        write_fields(c.out, ValueReply<u8>{u.cloud_enabled});
        return STATUS_OK;
    }
    case OP_REMOTE_WRITE_CHUNK: {
        RemoteWriteChunkRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        return remote_write_chunk(u, r.name.value, r.offset, static_cast<const u8 *>(r.data.data),
                                  r.data.size, c);
    }
    case OP_REMOTE_WRITE_COMMIT: {
        RemoteWriteCommitRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        return remote_commit(u, r.name.value, r.total, c);
    }
    case OP_REMOTE_READ: {
        RemoteReadRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        return remote_read(u, r.name.value, r.offset, r.at_most, c);
    }
    default:
        break;
    }
    // OP_REMOTE_EXISTS, OP_REMOTE_SIZE, OP_REMOTE_FORGET, OP_REMOTE_DELETE: one layout.
    RemoteExistsRequest r;
    if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
    char path[REMOTE_PATH];
    const i64 size = remote_path(u, "remote", r.name.value, false, path) ? remote_file_size(path) : -1;
    switch (op) {
    case OP_REMOTE_EXISTS:
    case OP_REMOTE_FORGET:
        write_fields(c.out, ValueReply<u8>{size >= 0});
        break;
    case OP_REMOTE_SIZE: {
        ValueReply<i32> answer{size > 0 && size <= i64(MAX_REMOTE_FILE) ? i32(size) : 0};
        if (size > 0 && u.empty_reads) {
            --u.empty_reads;
            answer.value = 0;
        }
        write_fields(c.out, answer);
        break;
    }
    default: // OP_REMOTE_DELETE
        write_fields(c.out, ValueReply<u8>{size >= 0 && unlink(path) == 0});
        break;
    }
    return STATUS_OK;
}

} // namespace steamlo
