#include "application/application/save_blob.h"
#include "application/application/save_system.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "save_test_support.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tarrowen;

namespace {

u32 save_bytes(SaveSystem &system, const char *name, const std::string &bytes) {
    u8 *data = static_cast<u8 *>(system.allocator.allocate(bytes.size() + 1, 4).pointer);
    memcpy(data, bytes.data(), bytes.size());
    return system.save(name, data, u32(bytes.size()));
}

// Runs the frame's collection until the token's record is done.
template <typename Record> Record *wait_for(SaveSystem &system, u32 token) {
    for (int i = 0; i < 5000; ++i) {
        system.update();
        Record *r = static_cast<Record *>(system.find_result(token));
        if (r && r->done) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "token " << token << " never finished";
    return nullptr;
}

// The loaded bytes, or the error text.
std::string load_bytes(SaveSystem &system, const char *name) {
    const u32 t = system.load(name);
    LoadResult *r = wait_for<LoadResult>(system, t);
    std::string out = !r         ? "timeout"
                      : r->error ? r->error
                                 : std::string(reinterpret_cast<char *>(r->data), r->size);
    system.release(t);
    return out;
}

class SaveSystemTest : public test::GlobalAllocatorsTest {
protected:
    ~SaveSystemTest() override {
        delete system;
        delete manager;
    }

    u32 save(const char *name, const std::string &bytes) { return save_bytes(*system, name, bytes); }
    template <typename Record> Record *wait(u32 token) { return wait_for<Record>(*system, token); }

    const char *saved(const char *name, const std::string &bytes) {
        const u32 t = save(name, bytes);
        SaveResult *r = wait<SaveResult>(t);
        const char *error = r ? r->error : "timeout";
        system->release(t);
        return error;
    }

    std::string loaded(const char *name) { return load_bytes(*system, name); }

    test::TempDirectory dir;
    test::CapturedLog log;
    ThreadManager *manager = new ThreadManager(memory_globals::default_allocator(), "main");
    SaveSystem *system = new SaveSystem(*manager, dir.path.c_str());
};

} // namespace

TEST_F(SaveSystemTest, TokensStartAtOneAndRunOnAcrossSavesAndLoads) {
    EXPECT_EQ(save_system(), system);
    const u32 a = save("a", "x");
    const u32 b = system->load("a");
    const u32 c = save("c", "y");
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(static_cast<SaveResult *>(system->find_result(a))->kind, u32(SAVE_RESULT));
    EXPECT_EQ(static_cast<LoadResult *>(system->find_result(b))->kind, u32(LOAD_RESULT));
    ASSERT_NE(wait<SaveResult>(c), nullptr);
    EXPECT_EQ(system->find_result(99), nullptr);
}

TEST_F(SaveSystemTest, EmptyOverlongAndOutsideTheAlphabetNamesAreRefused) {
    const std::string longest(SAVE_NAME_MAX_LENGTH, 'a'), too_long = longest + "a";
    for (const char *name : {"a.b", "Save", "my save", "dir/x", "..", "a\\b", "", too_long.c_str()}) {
        EXPECT_STREQ(saved(name, "data"), "TARROWEN_SAVEDATA_INVALID_FILENAME") << name;
        EXPECT_EQ(loaded(name), "TARROWEN_SAVEDATA_INVALID_FILENAME") << name;
    }
    EXPECT_TRUE(log.contains("Invalid filename `a.b`"));
    EXPECT_TRUE(log.contains("Invalid filename ``"));
    struct stat no_file;
    EXPECT_NE(stat((dir.path + "/.sav").c_str(), &no_file), 0) << "an empty name writes nothing";
    EXPECT_STREQ(saved("ok_name-09", "data"), nullptr);
    EXPECT_EQ(loaded("ok_name-09"), "data");
    EXPECT_STREQ(saved(longest.c_str(), "data"), nullptr);
    EXPECT_EQ(loaded(longest.c_str()), "data");
}

TEST_F(SaveSystemTest, SavesRotateIntoOld) {
    EXPECT_STREQ(saved("n", "A"), nullptr);
    EXPECT_STREQ(saved("n", "B"), nullptr);
    std::string out;
    EXPECT_EQ(loaded("n"), "B");
    std::string old = dir.read("n.old");
    test::TestAllocator a;
    Array<u8> data(a);
    ASSERT_TRUE(decode_save_blob(old.data(), u32(old.size()), data, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data.data()), data.size()), "A");
    EXPECT_STREQ(saved("n", "C"), nullptr);
    EXPECT_EQ(loaded("n"), "C");
    old = dir.read("n.old");
    ASSERT_TRUE(decode_save_blob(old.data(), u32(old.size()), data, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data.data()), data.size()), "B");
    data.set_capacity(0);
    EXPECT_NE(access(dir.file("n.new").c_str(), F_OK), 0);
}

TEST_F(SaveSystemTest, BrokenAndMissingFilesFailTheLoad) {
    EXPECT_EQ(loaded("none"), "TARROWEN_SAVEDATA_ERROR_MISSING");
    dir.write("short.sav", std::string(11, 'x'));
    EXPECT_EQ(loaded("short"), "TARROWEN_SAVEDATA_BROKEN");
    EXPECT_STREQ(saved("flip", "payload bytes"), nullptr);
    std::string bytes = dir.read("flip.sav");
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 4);
    dir.write("flip.sav", bytes);
    EXPECT_EQ(loaded("flip"), "TARROWEN_SAVEDATA_BROKEN");
    EXPECT_TRUE(log.contains("CRC error on loaded file"));
    EXPECT_STREQ(saved("empty", ""), nullptr);
    EXPECT_EQ(loaded("empty"), "");
}

TEST_F(SaveSystemTest, ReleasedTokensAreGoneAndReleasingTwiceDoesNothing) {
    const u32 t = save("r", "x");
    system->release(t); // before its task finishes: the finish only frees what it owned
    EXPECT_EQ(system->find_result(t), nullptr);
    system->release(t);
    EXPECT_EQ(loaded("r"), "x");
}

TEST_F(SaveSystemTest, AnUnopenableNewFileFailsWithoutTouchingTheSave) {
    EXPECT_STREQ(saved("keep", "first"), nullptr);
    ASSERT_EQ(mkdir(dir.file("keep.new").c_str(), 0700), 0); // a directory cannot be opened for writing
    EXPECT_STREQ(saved("keep", "second"), "TARROWEN_SAVEDATA_IO_ERROR");
    EXPECT_EQ(loaded("keep"), "first");
}

// A crash while the new file is written, after any number of its bytes, leaves the save readable.
TEST_F(SaveSystemTest, AnInterruptedWriteLeavesThePreviousSaveReadable) {
    std::string big(150000, 0);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    EXPECT_STREQ(saved("crash", "previous"), nullptr);
    const std::string previous = dir.read("crash.sav");
    EXPECT_STREQ(saved("other", big), nullptr);
    const std::string blob = dir.read("other.sav");
    for (size_t n :
         {size_t(0), size_t(1), size_t(11), size_t(12), size_t(4096), blob.size() / 2, blob.size() - 1}) {
        dir.write("crash.new", blob.substr(0, n));
        EXPECT_EQ(loaded("crash"), "previous") << n;
        EXPECT_EQ(dir.read("crash.sav"), previous) << n;
    }
    EXPECT_STREQ(saved("crash", big), nullptr);
    EXPECT_TRUE(loaded("crash") == big);
}

// A write that fails part-way (the file size limit stands in for a disk that fills up after N
// bytes) or at once (a full disk) reports an I/O error, removes the partial file and keeps the save.
TEST_F(SaveSystemTest, AFailedWriteNeverReplacesTheSave) {
    std::string big(300000, 0); // does not compress: the file is about as long
    u64 state = 88172645463325252ull;
    for (char &c : big) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = char(state);
    }
    EXPECT_STREQ(saved("full", "previous"), nullptr);
    const std::string previous = dir.read("full.sav");

    rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    // No handler of the test's own: the save system keeps the size-limit signal from ending the process.
    for (rlim_t n : {rlim_t(1), rlim_t(12), rlim_t(4096), rlim_t(65537), rlim_t(200000)}) {
        rlimit limit = saved_limit;
        limit.rlim_cur = n;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const char *error = saved("full", big);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved_limit), 0);
        EXPECT_STREQ(error, "TARROWEN_SAVEDATA_IO_ERROR") << n;
        EXPECT_EQ(dir.read("full.sav"), previous) << n;
        EXPECT_NE(access(dir.file("full.new").c_str(), F_OK), 0) << n;
        EXPECT_EQ(loaded("full"), "previous") << n;
    }

    if (access("/dev/full", W_OK) == 0) {
        ASSERT_EQ(symlink("/dev/full", dir.file("full.new").c_str()), 0);
        EXPECT_STREQ(saved("full", big), "TARROWEN_SAVEDATA_IO_ERROR");
        EXPECT_EQ(dir.read("full.sav"), previous);
        EXPECT_EQ(loaded("full"), "previous");
    }
    EXPECT_TRUE(log.contains("Failed to write new save file"));
}

TEST_F(SaveSystemTest, NoSaveDirMeansNoSaveSystem) {
    EXPECT_EQ(setup_save_system(*manager, ConstConfigItem{nullptr, ConstConfigItem::NIL, 0}), nullptr);
    EXPECT_TRUE(log.contains("Missing save_dir in settings.ini, disabling save system."));
}

TEST_F(SaveSystemTest, ASaveFolderThatCannotBeMadeIsSaidOnTheStandardError) {
    // A file where a folder must go stops even a user whom read-only folders do not stop.
    dir.write("blocker", "");
    const std::string folder = dir.file("blocker/saves");
    testing::internal::CaptureStderr();
    SaveSystem *refused = create_save_system(*manager, folder.c_str());
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Cannot make the save folder `" + folder + "`\n"), std::string::npos) << errors;
    destroy_save_system(refused);

    testing::internal::CaptureStderr();
    destroy_save_system(create_save_system(*manager, dir.file("open/saves").c_str()));
    errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Cannot make the save folder"), std::string::npos) << errors;
}

// With the save missing or broken, the load takes the previous save, then a complete new file.
TEST_F(SaveSystemTest, ALostOrBrokenSaveFallsBackToOldThenNew) {
    EXPECT_STREQ(saved("src", "older"), nullptr);
    const std::string older = dir.read("src.sav");
    EXPECT_STREQ(saved("src", "newer"), nullptr);
    const std::string newer = dir.read("src.sav");
    const std::string cut = newer.substr(0, newer.size() - 1);
    struct Case {
        const char *sav, *old, *fresh; // null: no such file
        std::string expected;
    } cases[] = {
        {nullptr, "older", nullptr, "older"},
        {"broken", "older", "newer", "older"},
        {nullptr, nullptr, "newer", "newer"},
        {"cut", "cut", "newer", "newer"},
        {"cut", "cut", "cut", "TARROWEN_SAVEDATA_BROKEN"},
        {nullptr, "cut", nullptr, "TARROWEN_SAVEDATA_ERROR_MISSING"},
    };
    auto bytes = [&](const std::string &kind) {
        return kind == "older" ? older : kind == "newer" ? newer : kind == "cut" ? cut : std::string(40, 'x');
    };
    for (const Case &c : cases) {
        for (const char *ext : {".sav", ".old", ".new"})
            unlink(dir.file(std::string("n") + ext).c_str());
        if (c.sav) dir.write("n.sav", bytes(c.sav));
        if (c.old) dir.write("n.old", bytes(c.old));
        if (c.fresh) dir.write("n.new", bytes(c.fresh));
        EXPECT_EQ(loaded("n"), c.expected) << (c.sav ? c.sav : "-") << (c.old ? c.old : "-");
    }
    EXPECT_TRUE(log.contains("Save `n.sav` is missing; loaded `n.old` instead"));
    EXPECT_TRUE(log.contains("Save `n.sav` is broken; loaded `n.new` instead"));
}

TEST_F(SaveSystemTest, AFolderRemovedWhileRunningIsMadeAgain) {
    EXPECT_STREQ(saved("gone", "one"), nullptr);
    for (const char *ext : {".sav", ".old"})
        unlink(dir.file(std::string("gone") + ext).c_str());
    ASSERT_EQ(rmdir(dir.path.c_str()), 0);
    EXPECT_STREQ(saved("gone", "two"), nullptr);
    EXPECT_EQ(loaded("gone"), "two");
}

// A non-regular file or a huge one under the save's name is refused by its size, before any read.
TEST_F(SaveSystemTest, OversizedOrSpecialFilesAreBrokenWithoutBeingRead) {
    ASSERT_EQ(mkfifo(dir.file("pipe.sav").c_str(), 0600), 0);
    EXPECT_EQ(loaded("pipe"), "TARROWEN_SAVEDATA_BROKEN");
    const int fd = open(dir.file("huge.sav").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(MAX_SAVE_BLOB_SIZE) * 2 + 1), 0); // sparse: costs no disk
    close(fd);
    EXPECT_EQ(loaded("huge"), "TARROWEN_SAVEDATA_BROKEN");
}

namespace {

// A save whose every byte follows from its number, so a torn or mixed file cannot pass.
// Small, so that a save is mostly its file operations: the kills then land among them.
std::string numbered_save(u64 number) {
    std::string bytes(64, 0);
    memcpy(bytes.data(), &number, 8);
    u64 state = number * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 8; i < bytes.size(); ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        bytes[i] = char(state);
    }
    return bytes;
}

// The number of a loaded save, or -1 when the bytes are not one of `numbered_save`'s.
long long save_number(const std::string &bytes) {
    u64 number;
    if (bytes.size() != 64) return -1;
    memcpy(&number, bytes.data(), 8);
    return numbered_save(number) == bytes ? (long long)number : -1;
}

// Saves the next numbers one after another until killed; says once on `ready` that one was saved.
[[noreturn]] void save_until_killed(const std::string &folder, int ready) {
    ThreadManager manager(memory_globals::default_allocator(), "main");
    SaveSystem system(manager, folder.c_str());
    long long number = save_number(load_bytes(system, "k"));
    for (bool told = false;;) {
        const u32 t = save_bytes(system, "k", numbered_save(u64(++number)));
        SaveResult *r = wait_for<SaveResult>(system, t);
        if (!r || r->error) _exit(2);
        system.release(t);
        if (!told) told = write(ready, "r", 1) == 1;
    }
}

// A fork copies only the calling thread: a thread still on its way out (a save system's worker just
// stopped) could leave a lock taken in the child for ever. The wait is bounded.
void wait_until_single_threaded() {
    for (int i = 0; i < 5000; ++i) {
        int tasks = 0;
        if (DIR *d = opendir("/proc/self/task")) {
            while (dirent *e = readdir(d))
                tasks += e->d_name[0] != '.';
            closedir(d);
        }
        if (tasks <= 1) return;
        usleep(1000);
    }
}

} // namespace

// A process killed at random moments while it saves always leaves a whole save behind: the newest
// one or the one before, never none and never a broken one.
TEST_F(SaveSystemTest, KillsDuringSavesNeverLoseTheSave) {
    delete system; // no second thread may run while the test forks
    system = nullptr;
    std::srand(12345);
    long long last = -1;
    // A fixed count, so that every machine checks the same number of kills.
    const int kill_count = 300;
    for (int k = 0; k < kill_count; ++k) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        wait_until_single_threaded();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_ends[0]);
            save_until_killed(dir.path, pipe_ends[1]);
        }
        close(pipe_ends[1]);
        pollfd ready = {pipe_ends[0], POLLIN, 0};
        const bool told = poll(&ready, 1, 30000) == 1 && (ready.revents & POLLIN);
        close(pipe_ends[0]);
        usleep(useconds_t(std::rand() % 3000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(told) << "the saving child never saved; status " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        SaveSystem reader(*manager, dir.path.c_str());
        const std::string bytes = load_bytes(reader, "k");
        const long long number = save_number(bytes);
        ASSERT_GE(number, 0) << "after kill " << k << ": " << bytes.substr(0, 40);
        ASSERT_GE(number, last) << "after kill " << k;
        last = number;
    }
    RecordProperty("kills", kill_count);
    RecordProperty("saves", int(last));
}
