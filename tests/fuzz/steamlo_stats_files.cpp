// The stand-in's stats schema, a user's stats file and a leaderboard file made of arbitrary bytes,
// then read by the ops that load them: no read past a line or a buffer, no crash, every entry
// within its limits. Input: schema, a zero byte, the stats file, a zero byte, the board file.
#include "steamlo/core.h"
#include "steamlo/steam_user_stats.h"

#include "support/bounded_allocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace steamlo;

namespace {

// Set once in LLVMFuzzerInitialize, before the first input; every run then rewrites the same three
// files below it.
std::string root;

// Mode "wb" empties an existing file first, so with n == 0 the bytes of the previous input are
// gone and an empty file remains.
void write(const std::string &path, const u8 *bytes, size_t n) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (n) fwrite(bytes, 1, n, f);
    fclose(f);
}

u32 call(Core &core, u64 caller, Request &r, u8 *reply, u32 capacity) {
    return core.handle(caller, r.storage, r.finish(), reply, capacity);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The process id keeps fuzzing processes that run side by side out of each other's files.
    root = "/tmp/steamlo_stats_fuzz_" + std::to_string(getpid());
    mkdir(root.c_str(), 0700);
    mkdir((root + "/1").c_str(), 0700);
    mkdir((root + "/1/userdata").c_str(), 0700);
    mkdir((root + "/leaderboards").c_str(), 0700);
    atexit([] { std::filesystem::remove_all(root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > 200000) return 0;
    const u8 *end = data + size;
    // The first two zero bytes cut the input. For 5 0 6 7 0 8, a is at offset 1 and b at 4: the
    // schema gets one byte, the stats file two (6 7) and the board file one (8). Later zeros stay
    // in the board file.
    const u8 *a = static_cast<const u8 *>(memchr(data, 0, size));
    const u8 *b = a ? static_cast<const u8 *>(memchr(a + 1, 0, size_t(end - a - 1))) : nullptr;
    // A fixed schema head gives the stats and board files names to meet.
    const std::string head = "leaderboard best\nint kills\nfloat distance\nachievement A\n";
    // The head ends in a newline, so the input's bytes start on a line of their own.
    std::string schema =
        head + std::string(reinterpret_cast<const char *>(data), a ? size_t(a - data) : size);
    write(root + "/stats_schema", reinterpret_cast<const u8 *>(schema.data()), schema.size());
    // A part whose zero byte is absent has length 0; data only stands in as a pointer that is not
    // read.
    write(root + "/1/stats", a ? a + 1 : data, a ? size_t((b ? b : end) - a - 1) : 0);
    write(root + "/leaderboards/best", b ? b + 1 : data, b ? size_t(end - b - 1) : 0);

    tarrowen::test::BoundedAllocator allocator(8u << 20);
    {
        // Declared after the allocator it is built on, so it is destroyed first.
        Core core(allocator);
        static u8 reply[MAX_REPLY + 16];
        Request add(HOOK_ADD_USER);
        add.u32_(ACCOUNT_INDIVIDUAL);
        add.u32_(1);
        add.text("ana", NAME_LIMIT);
        add.u32_(480);
        add.text("english", LANGUAGE_LIMIT);
        add.text((root + "/1/userdata").c_str(), PATH_LIMIT);
        u64 user = 0;
        // Any other reply length leaves user at 0, which traps below: adding the user must work
        // whatever the files hold.
        if (call(core, 0, add, reply, sizeof reply) == REPLY_HEADER + 8)
            memcpy(&user, reply + REPLY_HEADER, 8);
        if (!user) __builtin_trap();
        Request request(OP_REQUEST_STATS);
        call(core, user, request, reply, sizeof reply);
        // The four names the fixed head declares, all asked for in the int form, though distance
        // is a float and best a leaderboard.
        for (const char *name : {"kills", "distance", "A", "best"}) {
            Request get(OP_GET_STAT);
            get.text(name, STAT_NAME_LIMIT);
            get.u8_(STAT_FORM_INT);
            get.u32_(0);
            call(core, user, get, reply, sizeof reply);
        }
        for (u32 type = 0; type < 3; ++type) {
            Request download(OP_DOWNLOAD_ENTRIES);
            download.u64_(1);
            download.u32_(type);
            // Type 1 asks for -300 to 300, the other types for 1 to 300.
            download.i32_(type == 1 ? -300 : 1);
            download.i32_(300);
            call(core, user, download, reply, sizeof reply);
            // Runs one index past MAX_BOARD_ROWS, so that a full download is also asked for a row
            // beyond its end.
            for (i32 i = 0; i <= i32(MAX_BOARD_ROWS); ++i) {
                Request entry(OP_DOWNLOADED_ENTRY);
                entry.u64_(type + 1);
                entry.i32_(i);
                const u32 n = call(core, user, entry, reply, sizeof reply);
                if (n > sizeof reply) __builtin_trap();
                if (n <= REPLY_HEADER + 1 || reply[REPLY_HEADER] == 0) break;
            }
        }
        Request count(OP_BOARD_ENTRY_COUNT);
        count.u64_(1);
        call(core, user, count, reply, sizeof reply);
    }
    return 0;
}
