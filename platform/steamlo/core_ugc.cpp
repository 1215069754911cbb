// Workshop items over the user's folders: ROOT/<account>/ugc beside the user data folder. The
// subscription list is outside input: it is read up to 64 KiB, at most 256 ids, and a line that
// is not a decimal id is skipped.
#include "steamlo/core.h"
#include "steamlo/storage_layouts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace steamlo {

namespace {

enum : u32 { MAX_LIST_BYTES = 64 * 1024 };

bool ugc_folder(const CoreUser &u, char *out, u32 size) {
    return user_sibling_folder(u, "ugc", out, size);
}

u32 read_subscriptions(const CoreUser &u, u64 *ids, u32 capacity) {
    char folder[PATH_LIMIT + 16], path[PATH_LIMIT + 32];
    if (!ugc_folder(u, folder, sizeof folder)) return 0;
    snprintf(path, sizeof path, "%s/subscribed", folder);
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    // On the heap: thread-local buffers this large fill every thread's static TLS block.
    char *text = static_cast<char *>(malloc(MAX_LIST_BYTES + 1));
    if (!text) {
        fclose(f);
        return 0;
    }
    const size_t got = fread(text, 1, MAX_LIST_BYTES, f);
    fclose(f);
    text[got] = 0;
    u32 n = 0;
    for (char *line = text; *line && n < capacity;) {
        char *end = strchr(line, '\n');
        if (end) *end = 0;
        char *stop = nullptr;
        const unsigned long long id = strtoull(line, &stop, 10);
        if (stop != line && (*stop == 0 || *stop == '\r') && line[0] != '-' && id) ids[n++] = u64(id);
        if (!end) break;
        line = end + 1;
    }
    free(text);
    return n;
}

} // namespace

bool user_sibling_folder(const CoreUser &u, const char *leaf, char *out, u32 size) {
    const char *suffix = "/userdata";
    const size_t n = strlen(u.data_folder), s = strlen(suffix);
    if (n <= s || strcmp(u.data_folder + n - s, suffix) != 0) return false;
    const int w = snprintf(out, size, "%.*s/%s", int(n - s), u.data_folder, leaf);
    return w > 0 && u32(w) < size;
}

u32 Core::op_ugc(u16 op, Call &c) {
    CoreUser &u = *c.user;
    if (op == OP_UGC_SUBSCRIBED) {
        UgcSubscribedRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        UgcSubscribedReply answer;
        answer.total = read_subscriptions(u, answer.items.items, MAX_UGC_ITEMS);
        answer.items.count = answer.total < r.capacity ? answer.total : r.capacity;
        write_fields(c.out, answer);
        return STATUS_OK;
    }
    UgcInstallInfoRequest r;
    if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
    const u64 item = r.id;
    char folder[PATH_LIMIT + 16], path[PATH_LIMIT + 48];
    struct stat s;
    const bool installed = ugc_folder(u, folder, sizeof folder) &&
                           snprintf(path, sizeof path, "%s/%llu", folder, (unsigned long long)item) > 0 &&
                           stat(path, &s) == 0 && S_ISDIR(s.st_mode);
    write_fields(c.out,
                 UgcInstallInfoReply{installed, 0, installed ? u32(s.st_mtime) : 0, {installed ? path : ""}});
    return STATUS_OK;
}

} // namespace steamlo
