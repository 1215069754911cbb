// Statistics and achievements over files beside the user's data folder ROOT/<account>/userdata:
// the app's schema ROOT/stats_schema and the user's values ROOT/<account>/stats. Both are outside
// input: read up to 64 KiB and 256 entries; a damaged line is refused with its file and line.
#include "steamlo/core.h"
#include "steamlo/steam_user_stats.h"

#include "foundation/utility/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    char text[PATH_LIMIT + 96];
    snprintf(text, sizeof text, "%s:%u: %s", path, line, why);
    logging::log(1, "steamlo", text);
}

// The file's lines, each handed to `take` with its number; false when it cannot be opened.
template <typename F> bool read_lines(const char *path, F take) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    static thread_local char text[MAX_STATS_FILE + 1];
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
    return true;
}

bool valid_name(const char *name) {
    const size_t n = strlen(name);
    if (n == 0 || n >= STAT_NAME_LIMIT) return false;
    for (size_t i = 0; i < n; ++i)
        if (name[i] <= ' ' || name[i] == 127) return false;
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

// Temp file and rename, so that a reader never sees half a file.
bool write_values(const CoreUser &u, const char *user_folder) {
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

} // namespace

u32 Core::op_stats(u16 op, Call &c) {
    CoreUser &u = *c.user;
    const u64 game_id = u.app_id & 0xFFFFFF;
    char user_folder[PATH_LIMIT], root[PATH_LIMIT];
    const bool has_folder = stats_folders(u, user_folder, root, PATH_LIMIT);
    if (op == OP_REQUEST_STATS) {
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        u.stats.resize(0);
        if (has_folder) {
            load_schema(u, root);
            load_values(u, user_folder);
        }
        u.stats_loaded = 1;
        UserStatsReceived_t r = {game_id, 1, u.id};
        post_callback(u, UserStatsReceived_t::callback_id, &r, sizeof r);
        return STATUS_OK;
    }
    if (op == OP_STORE_STATS || op == OP_RESET_STATS) {
        const u8 achievements_too = op == OP_RESET_STATS ? c.in.u8_() : 0;
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        c.out.u8_(u.stats_loaded);
        c.out.u32_(0);
        if (!u.stats_loaded) return STATUS_OK;
        if (op == OP_RESET_STATS)
            for (StatEntry &e : u.stats)
                if (e.form != STAT_FORM_ACHIEVEMENT || achievements_too) e.bits = 0, e.notified = 0;
        i32 result = has_folder && write_values(u, user_folder) ? 1 : 2;
        if (u.fail_next_store) result = u.fail_next_store, u.fail_next_store = 0;
        UserStatsStored_t r = {game_id, result};
        post_callback(u, UserStatsStored_t::callback_id, &r, sizeof r);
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
    const char *name = c.in.text(STAT_NAME_LIMIT);
    const u8 form = c.in.u8_();
    const u32 bits = c.in.u32_();
    if (!c.in.done()) return STATUS_BAD_REQUEST;
    StatEntry *e = u.stats_loaded ? find_stat(u, name) : nullptr;
    const u8 wanted = op == OP_GET_ACHIEVEMENT || op == OP_SET_ACHIEVEMENT ? u8(STAT_FORM_ACHIEVEMENT) : form;
    const bool ok = e && e->form == wanted;
    if (ok && op == OP_SET_STAT) e->bits = bits;
    if (ok && op == OP_SET_ACHIEVEMENT && !e->bits) e->bits = 1, e->notified = 0;
    c.out.u8_(ok);
    c.out.u32_(ok && (op == OP_GET_STAT || op == OP_GET_ACHIEVEMENT) ? e->bits : 0);
    return STATUS_OK;
}

} // namespace steamlo
