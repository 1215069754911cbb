#pragma once

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "foundation/memory/memory_globals.h"
#include "support/test_file_system.h"

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {

// A game that records what the application asks of it, sets the exit code it is given and quits
// in its first update. It allocates nothing, so it also runs while new and delete are trapped.
struct FakeGame : public Game {
    struct Record {
        u32 made, inits, updates, destroyed;
        bool trap_set_in_update;
        u32 exit_code_to_set; // 0: leaves the code alone
    };
    static Record record;

    explicit FakeGame(Application &application) : application(&application) { ++record.made; }
    ~FakeGame() override { ++record.destroyed; }
    void init(const ConfigValue &) override { ++record.inits; }
    void update(float) override {
        ++record.updates;
        record.trap_set_in_update = memory_globals::new_delete_trap.load();
        if (record.exit_code_to_set) application->exit_code = record.exit_code_to_set;
        application->quit = 1;
    }

    static Game *make(Allocator &a, Application &application) { return make_new<FakeGame>(a, application); }
    // Resets the record and makes new applications use this game.
    static void install(u32 exit_code_to_set = 0) {
        record = {};
        record.exit_code_to_set = exit_code_to_set;
        set_default_game_factory(make);
    }

    Application *application;
};
inline FakeGame::Record FakeGame::record;

// The threads of this process.
inline u32 thread_count() {
    u32 n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The thread count once the threads that earlier tests joined have left the system: unchanged for
// 50 ms, or after a second.
inline u32 steady_thread_count() {
    u32 n = thread_count();
    for (int i = 0, unchanged = 0; i < 100 && unchanged < 5; ++i) {
        usleep(10000);
        const u32 now = thread_count();
        unchanged = now == n ? unchanged + 1 : 0;
        n = now;
    }
    return n;
}

// Threads that were joined may still be leaving the system for a moment: the thread count once it
// is back at `expected`, or after a second.
inline u32 settled_thread_count(u32 expected) {
    u32 n = thread_count();
    for (int i = 0; i < 100 && n != expected; ++i) {
        usleep(10000);
        n = thread_count();
    }
    return n;
}

// A data folder "bin" beside which the executable is taken to lie, with the given settings.ini.
struct DataFolder {
    explicit DataFolder(const std::string &settings) {
        mkdir(folder.file("bin").c_str(), 0755);
        folder.write("bin/settings.ini", settings);
    }
    std::string executable() const { return folder.file("bin/ulmgard2"); }

    TempDirectory folder;
};

inline void append_arguments(Array<DynamicString> &out, const std::vector<std::string> &command_line) {
    for (const std::string &a : command_line) {
        out.resize(out.size() + 1);
        out.back() = a.c_str();
    }
}

// The options for a command line; the strings live as long as the options.
struct Options {
    explicit Options(const std::vector<std::string> &command_line)
        : arguments(memory_globals::default_allocator()) {
        append_arguments(arguments, command_line);
        options = make_new<ApplicationOptions>(memory_globals::default_allocator(), arguments);
    }
    ~Options() { make_delete(memory_globals::default_allocator(), options); }

    Array<DynamicString> arguments;
    ApplicationOptions *options;
};

} // namespace tarrowen::test
