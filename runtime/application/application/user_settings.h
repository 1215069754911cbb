#pragma once

#include "foundation/config/const_config_item.h"

// The per-user settings file: found through the platform section's "user_settings", read at
// start-up and written back on request.
namespace tarrowen {

struct ConfigValue;
struct DynamicString;

// Results of finding and saving the file; scripts see the same numbers.
enum UserSettingsResult : u32 {
    USER_SETTINGS_OK = 0,
    ERROR_NO_FILE_IN_SETTINGS = 1, // no string "user_settings" in the platform section
    ERROR_NO_APPDATA_FOLDER = 2,   // the user's application-data folder is unknown
    ERROR_CAN_NOT_OPEN_FILE = 3,   // the file could not be written
};

// The file is the user's to edit, so its size is bounded before it is read.
enum : u32 { USER_SETTINGS_MAX_LENGTH = 1u << 20 };

// The path of the user settings file: the platform section's "user_settings" with "%APPDATA%"
// expanded (no other macro) and '/' for separators. USER_SETTINGS_OK, or the error above.
u32 user_settings_path(ConstConfigItem platform, DynamicString &path);

// Reads the file at `path` when there is one. A file that cannot be read or does not parse is
// logged on "Application" and leaves `user_settings` as it was; the result is then false.
bool read_user_settings(const char *path, ConfigValue &user_settings);

// Writes the text to "<path>.new" and moves that onto the path, so that a failed write never
// leaves the user with half a file. With `keep_backup`, a file at the path moves to "<path>.bak"
// first. USER_SETTINGS_OK or ERROR_CAN_NOT_OPEN_FILE.
u32 write_user_settings_file(const char *path, const char *text, u32 length, bool keep_backup);

} // namespace tarrowen
