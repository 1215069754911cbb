#include "application/application/save_system.h"

#include "application/application/path_macros.h"
#include "application/application/save_blob.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/generic_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/process.h"
#include "foundation/os/replace_file.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <errno.h>
#include <string.h>

namespace tarrowen {

const char *const SAVEDATA_INVALID_FILENAME = "TARROWEN_SAVEDATA_INVALID_FILENAME";
const char *const SAVEDATA_IO_ERROR = "TARROWEN_SAVEDATA_IO_ERROR";
const char *const SAVEDATA_ERROR_MISSING = "TARROWEN_SAVEDATA_ERROR_MISSING";
const char *const SAVEDATA_BROKEN = "TARROWEN_SAVEDATA_BROKEN";

namespace {

const char *const SAVE_CHANNEL = "Save";
SaveSystem *the_save_system = nullptr;

void info(const char *text) {
    logging::log(LOG_INFO, SAVE_CHANNEL, text);
}
void warn(const char *text) {
    logging::log(LOG_WARNING, SAVE_CHANNEL, text);
}

struct FileNames {
    explicit FileNames(Allocator &a, const DynamicString &name)
        : sav(a, name.c_str()), fresh(a, name.c_str()), old(a, name.c_str()) {
        sav.append(".sav");
        fresh.append(".new");
        old.append(".old");
    }
    DynamicString sav, fresh, old;
};

// The same names joined to the save folder, for the system calls.
struct FullNames {
    FullNames(FileClient &client, const FileNames &names)
        : temp(), sav(client.full_path(names.sav.c_str(), &temp)),
          fresh(client.full_path(names.fresh.c_str(), &temp)),
          old(client.full_path(names.old.c_str(), &temp)),
          folder(temp, client.root.size() ? client.root.c_str() : ".") {}
    TempAllocator2048 temp;
    DynamicString sav, fresh, old, folder;
};

// Posted by the worker so that the record shows the task half way.
class ProgressMessage : public Command {
public:
    ProgressMessage(SaveSystem &system, u32 token, float progress)
        : system(&system), token(token), progress(progress) {}
    void execute() override {}
    bool complete() override {
        if (void *record = system->find_result(token)) {
            if (*static_cast<u32 *>(record) == SAVE_RESULT)
                static_cast<SaveResult *>(record)->progress = progress;
            else
                static_cast<LoadResult *>(record)->progress = progress;
        }
        return true;
    }
    SaveSystem *system;
    u32 token;
    float progress;
};

} // namespace

// Outside the unnamed namespace: SaveTask and LoadTask, which the header names, derive from it.
class SaveTaskBase : public Command {
public:
    SaveTaskBase(SaveSystem &system, u32 token, const char *name)
        : allocator(&system.allocator), command_thread(&system.command_thread), system(&system), token(token),
          file_client(&system.file_client), name(system.allocator, name), result(nullptr) {}

protected:
    // The progress message goes through the output queue like a finished command.
    void post_progress(float progress) {
        command_thread->output.push_blocking(make_new<ProgressMessage>(*allocator, *system, token, progress));
    }

public:
    Allocator *allocator;
    CommandThread *command_thread;
    SaveSystem *system;
    u32 token;
    FileClient *file_client;
    DynamicString name;
    const char *result;
};

class SaveTask : public SaveTaskBase {
public:
    SaveTask(SaveSystem &system, u32 token, const char *name, u8 *data, u32 size)
        : SaveTaskBase(system, token, name), data(data), size(size) {}

    void execute() override {
        info(temp_printf("Saving `%s`", name.c_str()));
        if (!is_valid_save_name(name.c_str())) {
            result = SAVEDATA_INVALID_FILENAME;
            return;
        }
        Array<u8> blob(*allocator);
        encode_save_blob(data, size, blob, 0);
        post_progress(0.5f);
        FileNames files(*allocator, name);
        // The folder may have been removed while the game runs; the save makes it again.
        file_client->make_tree("");
        if (!write_new(files.fresh.c_str(), blob)) {
            // The previous save stays as it was; the partial file is worth nothing.
            file_client->remove_file(files.fresh.c_str());
            result = SAVEDATA_IO_ERROR;
            return;
        }
        blob.set_capacity(0);
        // "N.sav" exists at every instant: the previous save gets its second name "N.old" before
        // the new file replaces "N.sav" in one step. A death at any point leaves a whole save.
        FullNames full(*file_client, files);
        if (file_client->exists(files.sav.c_str())) {
            file_client->remove_file(files.old.c_str());
            if (const u32 error = os::keep_file_as(full.sav.c_str(), full.old.c_str())) {
                info(temp_printf("Failed to rename old save file: `Error keeping `%s` as `%s`, error %u`",
                                 files.sav.c_str(), files.old.c_str(), error));
                file_client->remove_file(files.fresh.c_str());
                result = SAVEDATA_IO_ERROR;
                return;
            }
        }
        // The previous save's second name is on the device before the rename can be.
        if (!os::sync_directory(full.folder.c_str()))
            info(temp_printf("Failed to sync the save folder: error %d", errno));
        if (const u32 error = os::replace_file(full.fresh.c_str(), full.sav.c_str())) {
            info(temp_printf("Failed to rename new save file: `Error renaming `%s` to `%s`, error %u`",
                             files.fresh.c_str(), files.sav.c_str(), error));
            file_client->remove_file(files.fresh.c_str());
            result = SAVEDATA_IO_ERROR;
            return;
        }
        // The names must reach the device too, or a power cut could bring back the old ones.
        if (!os::sync_directory(full.folder.c_str()))
            info(temp_printf("Failed to sync the save folder: error %d", errno));
        info("Save done");
    }

    bool complete() override {
        if (data) allocator->deallocate(data);
        data = nullptr;
        if (SaveResult *record = static_cast<SaveResult *>(system->find_result(token))) {
            record->done = true;
            record->progress = 1.0f;
            record->error = result;
        }
        return true;
    }

    ~SaveTask() override {
        if (data) allocator->deallocate(data);
    }

    u8 *data;
    u32 size;

private:
    // True only when every byte reached the device.
    bool write_new(const char *path, const Array<u8> &blob) {
        const DiskFileResult opened = file_client->open_output(path);
        if (opened.error) {
            info(temp_printf("Failed to open new save file: `%s`", opened.error));
            return false;
        }
        const os::FileHandle file = opened.file.handle;
        bool written = os::write_file(file, blob.data(), blob.size()) == blob.size();
        if (written && !os::sync_file(file)) written = false;
        const int error = written ? 0 : errno;
        if (!os::close_file(file) && written) written = false;
        if (!written) info(temp_printf("Failed to write new save file: error %d", error ? error : errno));
        return written;
    }
};

class LoadTask : public SaveTaskBase {
public:
    LoadTask(SaveSystem &system, u32 token, const char *name)
        : SaveTaskBase(system, token, name), data(nullptr), size(0) {}

    void execute() override {
        info(temp_printf("Loading `%s`", name.c_str()));
        if (!is_valid_save_name(name.c_str())) {
            warn(temp_printf("Invalid filename `%s`", name.c_str()));
            result = SAVEDATA_INVALID_FILENAME;
            return;
        }
        FileNames files(*allocator, name);
        // A save cut short by a crash or a power cut leaves a whole file under one of the other
        // names: the previous save, or the new one when it was complete but not yet renamed.
        Array<u8> decoded(*allocator);
        const Outcome outcome = read(files.sav.c_str(), decoded);
        if (outcome != LOADED) {
            const char *fallbacks[] = {files.old.c_str(), files.fresh.c_str()};
            for (const char *fallback : fallbacks) {
                if (read(fallback, decoded) != LOADED) continue;
                warn(temp_printf("Save `%s` is %s; loaded `%s` instead", files.sav.c_str(),
                                 outcome == MISSING ? "missing" : "broken", fallback));
                return keep(decoded);
            }
            if (outcome == MISSING) {
                warn(temp_printf("Missing filename `%s`", name.c_str()));
                result = SAVEDATA_ERROR_MISSING;
            } else {
                warn(temp_printf("Broken savedata `%s`", name.c_str()));
                result = SAVEDATA_BROKEN;
            }
            return;
        }
        keep(decoded);
    }

    void keep(Array<u8> &decoded) {
        size = decoded.size();
        if (size > 0) {
            data = static_cast<u8 *>(allocator->allocate(size, 4).pointer);
            memcpy(data, decoded.data(), size);
        }
        info("Load done");
    }

    enum Outcome { LOADED, MISSING, BROKEN };

    // The size is checked before anything is read, so a huge or special file costs nothing.
    Outcome read(const char *path, Array<u8> &decoded) {
        if (!file_client->exists(path)) return MISSING;
        const FileResult<u64> length = file_client->size(path);
        if (length.error || length.value < 12 || length.value > u64(MAX_SAVE_BLOB_SIZE) * 2) return BROKEN;
        InputBufferResult opened = file_client->open_input(path, *allocator);
        InputBuffer *in = opened.error ? nullptr : opened.buffer.operator->();
        if (!in) return BROKEN;
        // The whole file is in memory; take the window as it stands.
        in->refill(u32(in->size));
        post_progress(0.5f);
        if (in->available() != in->size || !decode_save_blob(in->cursor, in->available(), decoded, 0))
            return BROKEN;
        return LOADED;
    }

    bool complete() override {
        if (LoadResult *record = static_cast<LoadResult *>(system->find_result(token))) {
            record->done = true;
            record->progress = 1.0f;
            record->error = result;
            record->data = data;
            record->size = size;
            data = nullptr;
        }
        return true;
    }

    ~LoadTask() override {
        if (data) allocator->deallocate(data);
    }

    u8 *data;
    u32 size;
};

bool is_valid_save_name(const char *name) {
    u32 length = 0;
    for (const char *c = name; *c; ++c, ++length) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
        if (!ok || length == SAVE_NAME_MAX_LENGTH) return false;
    }
    // An empty name would save to ".sav", a hidden file no name can load back.
    return length > 0;
}

SaveSystem::SaveSystem(ThreadManager &thread_manager, const char *folder)
    : allocator(memory_globals::generic_allocator()),
      command_thread(allocator, thread_manager, 32, "save_system"), tokens(allocator), last_token(0),
      file_client(folder) {
    allocator.name = "save";
    the_save_system = this;
    // A file size limit must fail the save with an I/O error, not end the game.
    os::ignore_file_size_signal();
}

SaveSystem::~SaveSystem() {
    // Stops the thread behind the queued tasks, then finishes them so their records are settled.
    if (command_thread.running) {
        command_thread.push(nullptr);
        while (os::wait_for_thread(command_thread.thread_handle, 10) == os::WAIT_TIMEOUT)
            command_thread.update();
    }
    command_thread.update();
    for (TokenEntry &entry : tokens)
        destroy_record(entry.record);
    tokens.clear();
    the_save_system = nullptr;
}

SaveSystem::TokenEntry *SaveSystem::find_entry(u32 token) {
    u32 low = 0, high = tokens.size();
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (tokens[mid].token < token)
            low = mid + 1;
        else
            high = mid;
    }
    return low < tokens.size() && tokens[low].token == token ? &tokens[low] : nullptr;
}

void *SaveSystem::find_result(u32 token) {
    TokenEntry *entry = find_entry(token);
    return entry ? entry->record : nullptr;
}

u32 SaveSystem::add(void *record) {
    const u32 token = ++last_token;
    tokens.push_back({token, record});
    return token;
}

void SaveSystem::destroy_record(void *record) {
    if (*static_cast<u32 *>(record) == LOAD_RESULT) {
        LoadResult *load = static_cast<LoadResult *>(record);
        if (load->data) load->allocator->deallocate(load->data);
        make_delete(allocator, load);
    } else {
        make_delete(allocator, static_cast<SaveResult *>(record));
    }
}

u32 SaveSystem::save(const char *name, u8 *data, u32 size) {
    SaveResult *record = make_new<SaveResult>(allocator, SaveResult{SAVE_RESULT, false, nullptr, 0.0f});
    const u32 token = add(record);
    command_thread.push(make_new<SaveTask>(allocator, *this, token, name, data, size));
    return token;
}

u32 SaveSystem::load(const char *name) {
    LoadResult *record = make_new<LoadResult>(
        allocator, LoadResult{LOAD_RESULT, &allocator, false, nullptr, 0.0f, nullptr, 0});
    const u32 token = add(record);
    command_thread.push(make_new<LoadTask>(allocator, *this, token, name));
    return token;
}

void SaveSystem::release(u32 token) {
    TokenEntry *entry = find_entry(token);
    if (!entry) return;
    destroy_record(entry->record);
    tokens.erase(entry);
}

SaveSystem *save_system() {
    return the_save_system;
}

SaveSystem *setup_save_system(ThreadManager &thread_manager, ConstConfigItem platform_settings) {
    const ConstConfigItem save_dir = platform_settings["save_dir"];
    if (save_dir.type != ConstConfigItem::STRING) {
        info("Missing save_dir in settings.ini, disabling save system.");
        return nullptr;
    }
    TempAllocator temp;
    DynamicString folder(temp, save_dir.c_str());
    expand_path_macros(folder);
    return create_save_system(thread_manager, folder.c_str());
}

SaveSystem *create_save_system(ThreadManager &thread_manager, const char *folder) {
    info(temp_printf("Save dir: `%s`", folder));
    FileClient disk("");
    disk.make_tree(folder);
    // Every save would fail later, one by one: the person is told now, where they look.
    if (!disk.is_directory(folder).value) {
        const char *line = temp_printf("Cannot make the save folder `%s`\n", folder);
        os::write_standard_error(line, strlen(line));
    }
    return make_new<SaveSystem>(memory_globals::application_static_allocator(), thread_manager, folder);
}

void destroy_save_system(SaveSystem *system) {
    if (system) make_delete(memory_globals::application_static_allocator(), system);
}

} // namespace tarrowen
