#include "application/application/path_macros.h"

#include "application/application/application_layers.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/os/directory.h"
#include "foundation/os/user_folders.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/text_utilities.h"

#include <cstring>
#include <ctime>

namespace tarrowen {

namespace {

enum : u32 { RANDOM_TAG_LENGTH = 8, TIME_TEXT_SIZE = 128, FOLDER_SIZE = 4096, STEAM_FOLDER_SIZE = 1024 };

// Starts at 0 in every process, so the first tag of a run is always the same.
u32 random_tag_state = 0;

void next_random_tag(char (&tag)[RANDOM_TAG_LENGTH + 1]) {
    for (u32 i = 0; i < RANDOM_TAG_LENGTH; ++i) {
        random_tag_state = random_tag_state * 1664525u + 1013904223u;
        tag[i] = char('a' + random_tag_state % 26);
    }
    tag[RANDOM_TAG_LENGTH] = 0;
}

void replace_with_time(DynamicString &path, const char *macro, const char *format, const tm &when) {
    char text[TIME_TEXT_SIZE];
    if (strftime(text, sizeof text, format, &when) == 0) text[0] = 0;
    replace_path_macro(path, macro, text);
}

} // namespace

u32 replace_path_macro(DynamicString &path, const char *macro, const char *replacement) {
    const u32 macro_length = u32(strlen(macro));
    const u32 replacement_length = u32(strlen(replacement));
    u32 count = 0;
    for (u32 at = 0; (at = string::find(path.c_str(), macro, at)) != string::NOT_FOUND; ++count) {
        string::replace(path, at, macro_length, replacement);
        at += replacement_length;
    }
    return count;
}

bool app_data_folder(DynamicString &out) {
    char folder[FOLDER_SIZE];
    const bool found = os::app_data_directory(folder, sizeof folder) != 0;
    out = found ? folder : "";
    return found;
}

void use_forward_slashes(DynamicString &path) {
    for (char *c = path.data(); *c; ++c)
        if (*c == '\\') *c = '/';
}

void expand_path_macros(DynamicString &path) {
    use_forward_slashes(path);

    // Without a layer's user folder (no Steam core, or before "init steam") the Steam user's folder is
    // the app-data folder.
    char steam_folder[STEAM_FOLDER_SIZE];
    replace_path_macro(path, "%STEAMUSER%",
                       application_layers::user_data_folder(steam_folder, sizeof steam_folder) ? steam_folder
                                                                                               : "%APPDATA%");

    DynamicString folder(path.allocator());
    app_data_folder(folder);
    replace_path_macro(path, "%APPDATA%", folder.c_str());
    replace_path_macro(path, "%TEMP%", os::temp_directory());

    // One reading of the clock for all four, so that date and time agree.
    const time_t now = time(nullptr);
    tm local = {}, utc = {};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    replace_with_time(path, "%DATE%", "%Y-%m-%d", local);
    replace_with_time(path, "%TIME%", "%H.%M.%S", local);
    replace_with_time(path, "%UTCDATE%", "%Y-%m-%d", utc);
    replace_with_time(path, "%UTCTIME%", "%H.%M.%S", utc);

    // Drawn whether or not the path asks for it: every call takes the next tag.
    char tag[RANDOM_TAG_LENGTH + 1];
    next_random_tag(tag);
    replace_path_macro(path, "%RANDOM%", tag);

    replace_path_macro(path, "%SESSION%", crash_report::session());
}

void seed_path_macro_random(u32 seed) {
    random_tag_state = seed;
}

void reset_path_macros_for_tests() {
    random_tag_state = 0;
}

} // namespace tarrowen
