// Statistics and achievements over files beside the user's data folder ROOT/<account>/userdata:
// the app's schema ROOT/stats_schema and the user's values ROOT/<account>/stats. Both are outside
// input: read up to 64 KiB and 256 entries; a damaged line is refused with its file and line.
#include "steamlo/core.h"
#include "steamlo/stats_layouts.h"

#include "foundation/utility/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace steamlo {

namespace {

// ROOT/<account> from ROOT/<account>/userdata, and ROOT; false without a data folder.
bool stats_folders(const CoreUser &u, char *user_folder, char *root, u32 size) {
    const char *suffix = "/userdata";
    const size_t n = strlen(u.data_folder), s = strlen(suffix);
    if (n <= s || strcmp(u.data_folder + n - s, suffix) != 0 || n - s >= size) return false;
    memcpy(user_folder, u.data_folder, n - s);
    user_folder[n - s] = 0;
    const char *slash = strrchr(user_folder, '/');
    if (!slash) return false;
    memcpy(root, user_folder, size_t(slash - user_folder));
    root[slash - user_folder] = 0;
    return true;
}

void refuse_line(const char *path, u32 line, const char *why) {
    char text[2 * PATH_LIMIT + 256];
    snprintf(text, sizeof text, "%s:%u: %s", path, line, why);
    logging::log(1, "steamlo", text);
}

// The file's lines, each handed to `take` with its number; false when it cannot be opened.
template <typename F> bool read_lines(const char *path, F take) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    // On the heap: a thread-local buffer of this size (one per instantiation) filled every thread's
    // static TLS block, so threads with small stacks could no longer start.
    char *text = static_cast<char *>(malloc(MAX_STATS_FILE + 1));
    if (!text) {
        fclose(f);
        return false;
    }
    const size_t got = fread(text, 1, MAX_STATS_FILE, f);
    const bool longer = fgetc(f) != EOF;
    fclose(f);
    text[got] = 0;
    if (longer) refuse_line(path, 0, "longer than 64 KiB; the rest is ignored");
    u32 number = 0;
    for (char *line = text; *line;) {
        char *end = strchr(line, '\n');
        if (end) *end = 0;
        ++number;
        const size_t n = strlen(line);
        if (n && line[n - 1] == '\r') line[n - 1] = 0;
        if (*line && *line != '#') take(line, number);
        if (!end) break;
        line = end + 1;
    }
    free(text);
    return true;
}

bool valid_name(const char *name) {
    const size_t n = strlen(name);
    // Board names become file names.
    if (n == 0 || n >= STAT_NAME_LIMIT || name[0] == '.') return false;
    for (size_t i = 0; i < n; ++i)
        if (name[i] <= ' ' || name[i] == 127 || name[i] == '/') return false;
    return true;
}

StatEntry *find_stat(CoreUser &u, const char *name) {
    for (StatEntry &e : u.stats)
        if (strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

void load_schema(CoreUser &u, const char *root) {
    char path[PATH_LIMIT + 32];
    snprintf(path, sizeof path, "%s/stats_schema", root);
    read_lines(path, [&](char *line, u32 number) {
        static const char *const forms[] = {"int ", "float ", "achievement ", "leaderboard "};
        for (u8 form = 0; form < 4; ++form) {
            const size_t k = strlen(forms[form]);
            if (strncmp(line, forms[form], k) != 0) continue;
            const char *name = line + k;
            if (!valid_name(name)) return refuse_line(path, number, "not a name");
            if (find_stat(u, name)) return refuse_line(path, number, "named twice");
            if (u.stats.size() >= MAX_STATS) return refuse_line(path, number, "more than 256 entries");
            StatEntry e = {};
            memcpy(e.name, name, strlen(name) + 1);
            e.form = form;
            u.stats.push_back(e);
            return;
        }
        refuse_line(path, number, "neither int, float, achievement nor leaderboard");
    });
}

// Lines "NAME VALUE": a decimal integer, a float, or 0/1 for an achievement.
void load_values(CoreUser &u, const char *user_folder) {
    char path[PATH_LIMIT + 32];
    snprintf(path, sizeof path, "%s/stats", user_folder);
    read_lines(path, [&](char *line, u32 number) {
        char *space = strchr(line, ' ');
        if (!space) return refuse_line(path, number, "not NAME VALUE");
        *space = 0;
        StatEntry *e = find_stat(u, line);
        if (!e || e->form == STAT_FORM_BOARD) return refuse_line(path, number, "not a stat of the schema");
        const char *value = space + 1;
        char *stop = nullptr;
        if (e->form == STAT_FORM_FLOAT) {
            const float f = strtof(value, &stop);
            if (stop == value || *stop) return refuse_line(path, number, "not a number");
            memcpy(&e->bits, &f, sizeof f);
        } else {
            const long long v = strtoll(value, &stop, 10);
            if (stop == value || *stop || v < INT32_MIN || v > INT32_MAX ||
                (e->form == STAT_FORM_ACHIEVEMENT && v != 0 && v != 1))
                return refuse_line(path, number, "not an integer of its range");
            e->bits = u32(i32(v));
            e->notified = e->bits != 0;
        }
    });
}

// Temp file and rename, so that a reader never sees half a file. A fresh root has no account
// folder yet: it is made here, as remote storage makes its own.
bool write_values(const CoreUser &u, const char *user_folder) {
    if (mkdir(user_folder, 0700) != 0 && errno != EEXIST) return false;
    char path[PATH_LIMIT + 32], temp[PATH_LIMIT + 40];
    snprintf(path, sizeof path, "%s/stats", user_folder);
    snprintf(temp, sizeof temp, "%s/stats.tmp", user_folder);
    FILE *f = fopen(temp, "wb");
    if (!f) return false;
    bool ok = true;
    for (const StatEntry &e : u.stats) {
        if (e.form == STAT_FORM_BOARD) continue;
        if (e.form == STAT_FORM_FLOAT) {
            float v;
            memcpy(&v, &e.bits, sizeof v);
            ok = ok && fprintf(f, "%s %.9g\n", e.name, double(v)) > 0;
        } else {
            ok = ok && fprintf(f, "%s %d\n", e.name, i32(e.bits)) > 0;
        }
    }
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(temp, path) == 0;
    if (!ok) unlink(temp);
    return ok;
}

// A leaderboard's rows from ROOT/leaderboards/NAME: "USER SCORE [DETAIL ...]" (decimal), best first.
void load_board(const char *root, const char *name, Array<BoardRow> &rows) {
    char path[PATH_LIMIT + 160];
    snprintf(path, sizeof path, "%s/leaderboards/%s", root, name);
    rows.resize(0);
    read_lines(path, [&](char *line, u32 number) {
        if (rows.size() >= MAX_BOARD_ROWS) return refuse_line(path, number, "more than 256 entries");
        BoardRow row = {};
        char *p = line, *stop = nullptr;
        const unsigned long long user = strtoull(p, &stop, 10);
        if (stop == p || *stop != ' ' || !user) return refuse_line(path, number, "not USER SCORE");
        p = stop;
        const long long score = strtoll(p, &stop, 10);
        if (stop == p || score < INT32_MIN || score > INT32_MAX)
            return refuse_line(path, number, "not USER SCORE");
        p = stop;
        while (*p == ' ') {
            const long long d = strtoll(p, &stop, 10);
            if (stop == p || d < INT32_MIN || d > INT32_MAX || row.detail_count == MAX_BOARD_DETAILS)
                return refuse_line(path, number, "not up to 64 detail integers");
            row.details[row.detail_count++] = i32(d);
            p = stop;
        }
        if (*p) return refuse_line(path, number, "not USER SCORE");
        row.user = user;
        row.score = i32(score);
        for (const BoardRow &r : rows)
            if (r.user == row.user) return refuse_line(path, number, "a second entry of the user");
        rows.push_back(row);
    });
    // Best first, stable for equal scores; ranks from 1.
    for (u32 i = 1; i < rows.size(); ++i)
        for (u32 j = i; j > 0 && rows[j].score > rows[j - 1].score; --j) {
            const BoardRow t = rows[j];
            rows[j] = rows[j - 1];
            rows[j - 1] = t;
        }
    for (u32 i = 0; i < rows.size(); ++i)
        rows[i].rank = i32(i + 1);
}

bool write_board(const char *root, const char *name, const Array<BoardRow> &rows) {
    char folder[PATH_LIMIT + 32], path[PATH_LIMIT + 160], temp[PATH_LIMIT + 168];
    snprintf(folder, sizeof folder, "%s/leaderboards", root);
    mkdir(folder, 0700);
    snprintf(path, sizeof path, "%s/%s", folder, name);
    snprintf(temp, sizeof temp, "%s/%s.tmp", folder, name);
    FILE *f = fopen(temp, "wb");
    if (!f) return false;
    bool ok = true;
    for (const BoardRow &r : rows) {
        ok = ok && fprintf(f, "%llu %d", (unsigned long long)r.user, r.score) > 0;
        for (u32 i = 0; i < r.detail_count; ++i)
            ok = ok && fprintf(f, " %d", r.details[i]) > 0;
        ok = ok && fputc('\n', f) != EOF;
    }
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(temp, path) == 0;
    if (!ok) unlink(temp);
    return ok;
}

// The user's row `mine` uploaded to the board by `method` (its rows loaded into `rows`): kept when
// it is the user's first, forced, or better; `r` gets the ranks before and after and the outcome.
void upload_score(const char *root, const char *board, const BoardRow &mine, u32 method,
                  Array<BoardRow> &rows, LeaderboardScoreUploaded_t &r) {
    load_board(root, board, rows);
    u32 at = rows.size();
    for (u32 i = 0; i < rows.size(); ++i)
        if (rows[i].user == mine.user) at = i;
    r.rank_previous = at < rows.size() ? rows[at].rank : 0;
    const bool better = at == rows.size() || method == UPLOAD_FORCE || mine.score > rows[at].score;
    if (better) {
        if (at == rows.size()) {
            if (rows.size() < MAX_BOARD_ROWS)
                rows.push_back(mine);
            else if (rows.back().score < mine.score)
                rows.back() = mine;
        } else {
            rows[at] = mine;
        }
    }
    r.success = !better || write_board(root, board, rows);
    r.score_changed = better && r.success;
    load_board(root, board, rows);
    for (const BoardRow &row : rows)
        if (row.user == mine.user) r.rank_new = row.rank;
}

// The board's rows the download asks for (global ranks, ranks around the user's, or the user and
// friends) kept as the user's download `download`; their count.
u32 download_rows(CoreUser &u, const Array<BoardRow> &rows, const DownloadEntriesRequest &asked,
                  u64 download) {
    i64 first = asked.start, last = asked.end; // ranks, inclusive
    if (asked.request == BOARD_AROUND_USER) {
        first = last = -1;
        for (const BoardRow &row : rows)
            if (row.user == u.id) first = i64(row.rank) + asked.start, last = i64(row.rank) + asked.end;
    }
    u32 count = 0;
    for (const BoardRow &row : rows) {
        bool in = false;
        if (asked.request == BOARD_FRIENDS) {
            in = row.user == u.id;
            for (const FriendEntry &f : u.friends)
                in = in || f.id == row.user;
        } else if (asked.request == BOARD_GLOBAL || asked.request == BOARD_AROUND_USER) {
            in = row.rank >= first && row.rank <= last;
        }
        if (!in) continue;
        u.downloaded.push_back(row);
        u.downloaded.back().download = download;
        ++count;
    }
    return count;
}

} // namespace

u32 Core::op_stats(u16 op, Call &c) {
    CoreUser &u = *c.user;
    const u64 game_id = u.app_id & 0xFFFFFF;
    char user_folder[PATH_LIMIT], root[PATH_LIMIT];
    const bool has_folder = stats_folders(u, user_folder, root, PATH_LIMIT);
    if (op == OP_REQUEST_STATS) {
        RequestStatsRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        u.stats.resize(0);
        if (has_folder) {
            load_schema(u, root);
            load_values(u, user_folder);
        }
        u.stats_loaded = 1;
        const UserStatsReceived_t answer = {game_id, 1, u.id};
        post_callback(u, UserStatsReceived_t::callback_id, &answer, sizeof answer);
        return STATUS_OK;
    }
    if (op == OP_STORE_STATS || op == OP_RESET_STATS) {
        ResetStatsRequest reset; // a store is a reset of nothing
        StoreStatsRequest store;
        if (!(op == OP_RESET_STATS ? read_fields(c.in, reset) : read_fields(c.in, store)))
            return STATUS_BAD_REQUEST;
        const u8 achievements_too = reset.achievements_too;
        write_fields(c.out, StatReply{u.stats_loaded, 0});
        if (!u.stats_loaded) return STATUS_OK;
        if (op == OP_RESET_STATS)
            for (StatEntry &e : u.stats)
                if (e.form != STAT_FORM_ACHIEVEMENT || achievements_too) e.bits = 0, e.notified = 0;
        i32 result = has_folder && write_values(u, user_folder) ? 1 : 2;
        if (u.fail_next_store) result = take_fault(u.fail_next_store);
        const UserStatsStored_t stored = {game_id, result};
        post_callback(u, UserStatsStored_t::callback_id, &stored, sizeof stored);
        if (result != 1) return STATUS_OK;
        for (StatEntry &e : u.stats) {
            if (e.form != STAT_FORM_ACHIEVEMENT || !e.bits || e.notified) continue;
            e.notified = 1;
            UserAchievementStored_t a = {};
            a.game_id = game_id;
            memcpy(a.achievement_name, e.name, strlen(e.name) + 1);
            post_callback(u, UserAchievementStored_t::callback_id, &a, sizeof a);
        }
        return STATUS_OK;
    }
    // OP_GET_STAT, OP_SET_STAT, OP_GET_ACHIEVEMENT, OP_SET_ACHIEVEMENT: one layout.
    GetStatRequest r;
    if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
    StatEntry *e = u.stats_loaded ? find_stat(u, r.name.value) : nullptr;
    const u8 wanted =
        op == OP_GET_ACHIEVEMENT || op == OP_SET_ACHIEVEMENT ? u8(STAT_FORM_ACHIEVEMENT) : r.form;
    const bool ok = e && e->form == wanted;
    if (ok && op == OP_SET_STAT) e->bits = r.bits;
    if (ok && op == OP_SET_ACHIEVEMENT && !e->bits) e->bits = 1, e->notified = 0;
    write_fields(c.out, StatReply{ok, ok && (op == OP_GET_STAT || op == OP_GET_ACHIEVEMENT) ? e->bits : 0});
    return STATUS_OK;
}

// Boards are the schema's "leaderboard" entries; a board's handle is its entry's index + 1, known
// once the user requested the stats.
u32 Core::op_leaderboards(u16 op, Call &c) {
    CoreUser &u = *c.user;
    char user_folder[PATH_LIMIT], root[PATH_LIMIT];
    const bool has_folder = stats_folders(u, user_folder, root, PATH_LIMIT);
    auto board_of = [&](u64 handle) -> StatEntry * {
        if (!u.stats_loaded || handle == 0 || handle > u.stats.size()) return nullptr;
        StatEntry &e = u.stats[u32(handle - 1)];
        return e.form == STAT_FORM_BOARD ? &e : nullptr;
    };
    char line[RECORD_LINE_LIMIT + 96]; // record() cuts it
    switch (op) {
    case OP_FIND_LEADERBOARD: {
        FindLeaderboardRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        StatEntry *e = u.stats_loaded ? find_stat(u, r.name.value) : nullptr;
        LeaderboardFindResult_t found = {};
        if (e && e->form == STAT_FORM_BOARD) found = {u64(e - u.stats.data()) + 1, 1};
        snprintf(line, sizeof line, "FindLeaderboard %s", r.name.value);
        record(u, line);
        write_fields(c.out, CallReply{post_call_result(u, LeaderboardFindResult_t::callback_id, &found,
                                                       sizeof found)});
        return STATUS_OK;
    }
    case OP_UPLOAD_SCORE: {
        UploadScoreRequest upload;
        if (!read_fields(c.in, upload)) return STATUS_BAD_REQUEST;
        const u64 handle = upload.board;
        const u32 method = upload.method, n = upload.details.count;
        const i32 score = upload.score;
        BoardRow mine = {0, u.id, score, 0, n, {}};
        for (u32 i = 0; i < n; ++i)
            mine.details[i] = upload.details.items[i];
        StatEntry *e = board_of(handle);
        snprintf(line, sizeof line, "UploadLeaderboardScore %s %u %d %u", e ? e->name : "?", method, score,
                 n);
        record(u, line);
        LeaderboardScoreUploaded_t r = {0, handle, score, 0, 0, 0};
        if (e && has_folder && (method == UPLOAD_KEEP_BEST || method == UPLOAD_FORCE)) {
            Array<BoardRow> rows(allocator);
            upload_score(root, e->name, mine, method, rows, r);
        }
        write_fields(c.out, CallReply{post_call_result(u, LeaderboardScoreUploaded_t::callback_id, &r,
                                                       sizeof r, take_fault(u.fail_next_board_call))});
        return STATUS_OK;
    }
    case OP_DOWNLOAD_ENTRIES: {
        DownloadEntriesRequest asked;
        if (!read_fields(c.in, asked)) return STATUS_BAD_REQUEST;
        const u64 handle = asked.board;
        const u32 request = asked.request;
        const i32 start = asked.start, end = asked.end;
        StatEntry *e = board_of(handle);
        snprintf(line, sizeof line, "DownloadLeaderboardEntries %s %u %d %d", e ? e->name : "?", request,
                 start, end);
        record(u, line);
        const u64 download = ++u.downloaded_handle;
        u32 kept = 0;
        for (const BoardRow &row : u.downloaded)
            if (row.download + MAX_KEPT_DOWNLOADS > download) u.downloaded[kept++] = row;
        u.downloaded.resize(kept);
        u32 count = 0;
        if (e && has_folder) {
            Array<BoardRow> rows(allocator);
            load_board(root, e->name, rows);
            count = download_rows(u, rows, asked, download);
        }
        LeaderboardScoresDownloaded_t r = {handle, download, i32(count)};
        write_fields(c.out, CallReply{post_call_result(u, LeaderboardScoresDownloaded_t::callback_id, &r,
                                                       sizeof r, take_fault(u.fail_next_board_call))});
        return STATUS_OK;
    }
    case OP_DOWNLOADED_ENTRY: {
        DownloadedEntryRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const BoardRow none = {};
        const BoardRow *found = &none;
        i32 seen = 0;
        for (const BoardRow &row : u.downloaded)
            if (r.entries && row.download == r.entries && seen++ == r.index) found = &row;
        const BoardRow &row = *found;
        DownloadedEntryReply answer{found != &none, row.user, row.rank, row.score, {}};
        answer.details.count = row.detail_count;
        for (u32 i = 0; i < row.detail_count; ++i)
            answer.details.items[i] = row.details[i];
        write_fields(c.out, answer);
        return STATUS_OK;
    }
    default: { // OP_BOARD_ENTRY_COUNT
        BoardEntryCountRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        StatEntry *e = board_of(r.board);
        Array<BoardRow> rows(allocator);
        if (e && has_folder) load_board(root, e->name, rows);
        write_fields(c.out, ValueReply<i32>{i32(rows.size())});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
