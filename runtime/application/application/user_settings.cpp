/*
 * Finds, reads and saves the user's settings file. Reading replaces the settings in memory after a
 * complete parse and otherwise leaves them untouched. Saving turns the settings into text in
 * temporary memory, writes a sibling file and renames it into place. A load error noted in the
 * application makes the first successful save keep the unreadable file as a backup.
 */
#include "application/application/user_settings.h"

#include "application/application/application.h"
#include "application/application/path_macros.h"
#include "application/application/settings_loading.h"
#include "foundation/collection/string_stream.h"
#include "foundation/config/settings_text.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/network/file_utilities.h"
#include "foundation/os/replace_file.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const CHANNEL = "Application";

} // namespace

u32 user_settings_path(ConstConfigItem platform, DynamicString &path) {
    const ConstConfigItem setting = platform["user_settings"];
    if (setting.type != ConstConfigItem::STRING) return ERROR_NO_FILE_IN_SETTINGS;
    DynamicString folder(path.allocator());
    // The folder is required even when the setting does not contain the macro.
    if (!app_data_folder(folder)) return ERROR_NO_APPDATA_FOLDER;
    path = setting.c_str();
    replace_path_macro(path, "%APPDATA%", folder.c_str());
    use_forward_slashes(path);
    return USER_SETTINGS_OK;
}

bool read_user_settings(const char *path, ConfigValue &user_settings) {
    FileClient files(""); // absolute paths stay as they are
    // A missing file counts as success, with the settings left as they were.
    if (!files.exists(path)) return true;

    TempAllocator2048 temp;
    const SettingsText read = read_settings_text(files, path, temp, USER_SETTINGS_MAX_LENGTH);
    if (read.error) {
        logging::log(LOG_ERROR, CHANNEL, temp_printf("Cannot read the user settings: %s", read.error));
        return false;
    }
    // A failed parse leaves what it had built, which must not pass for the user's settings.
    ConfigValue parsed(memory_globals::default_allocator());
    if (const char *error = config::parse(read.text, read.length, parsed)) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("The user settings file `%s` does not parse, so its settings are not used "
                                 "and the defaults apply.\n%s",
                                 path, error));
        return false;
    }
    // The previous settings move into `parsed` and are destroyed on return.
    user_settings.swap(parsed);
    return true;
}

u32 write_user_settings_file(const char *path, const char *text, u32 length, bool keep_backup) {
    FileClient files("");
    make_parent_directories(files, path);

    TempAllocator512 temp;
    DynamicString written(temp, path);
    written.append(".new");
    const DiskFileResult out = files.open_output(written.c_str());
    if (out.error) return ERROR_CAN_NOT_OPEN_FILE;
    // A short write skips the sync and fails the save. Syncing before the rename puts the text on
    // disk before the final name refers to it.
    const bool whole =
        os::write_file(out.file.handle, text, length) == length && os::sync_file(out.file.handle);
    // Closes after a failed write as well, and before the file is removed or renamed.
    const bool closed = os::close_file(out.file.handle);
    if (!whole || !closed) {
        files.remove_file(written.c_str());
        return ERROR_CAN_NOT_OPEN_FILE;
    }

    // The old file moves away after the new text is complete, so a full disk leaves it in place.
    if (keep_backup && files.exists(path)) {
        DynamicString backup(temp, path);
        backup.append(".bak");
        if (const u32 error = os::replace_file(path, backup.c_str())) {
            logging::log(LOG_ERROR, CHANNEL,
                         temp_printf("Cannot keep the user settings `%s` as `%s`: error %u", path,
                                     backup.c_str(), error));
            // Gives up the save rather than overwrite the file that could not be backed up.
            files.remove_file(written.c_str());
            return ERROR_CAN_NOT_OPEN_FILE;
        }
    }
    if (os::replace_file(written.c_str(), path) != 0) {
        files.remove_file(written.c_str());
        return ERROR_CAN_NOT_OPEN_FILE;
    }
    return USER_SETTINGS_OK;
}

u32 Application::save_user_settings(DynamicString &failed_path) {
    TempAllocator2048 temp;
    DynamicString path(temp);
    // `failed_path` is not set here, since there is no path to report; it is filled when writing
    // fails.
    if (const u32 error = user_settings_path(platform_settings(), path)) return error;

    StringStream text(temp);
    config::write({true}, user_settings, text);
    // The unreadable file is the user's; it is kept once, before the first save replaces it.
    const bool keep_backup = user_settings_load_error && !broken_user_settings_kept;
    const u32 result = write_user_settings_file(path.c_str(), text.data(), text.size(), keep_backup);
    if (result != USER_SETTINGS_OK) {
        failed_path = path.c_str();
        return result;
    }
    // Set after success, so a failed save asks for the backup again. Later saves skip it, which
    // keeps the user's file at ".bak" from being replaced by one written here.
    if (keep_backup) broken_user_settings_kept = 1;
    return USER_SETTINGS_OK;
}

} // namespace tarrowen
