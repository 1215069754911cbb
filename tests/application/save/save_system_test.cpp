#include "application/application/save_blob.h"
#include "application/application/save_system.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "save_test_support.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tarrowen;

namespace {

class SaveSystemTest : public test::GlobalAllocatorsTest {
protected:
    ~SaveSystemTest() override {
        delete system;
        delete manager;
    }

    u32 save(const char *name, const std::string &bytes) {
        u8 *data = static_cast<u8 *>(system->allocator.allocate(bytes.size() + 1, 4).pointer);
        memcpy(data, bytes.data(), bytes.size());
        return system->save(name, data, u32(bytes.size()));
    }

    // Runs the frame's collection until the token's record is done.
    template <typename Record> Record *wait(u32 token) {
        for (int i = 0; i < 5000; ++i) {
            system->update();
            Record *r = static_cast<Record *>(system->find_result(token));
            if (r && r->done) return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "token " << token << " never finished";
        return nullptr;
    }

    const char *saved(const char *name, const std::string &bytes) {
        const u32 t = save(name, bytes);
        SaveResult *r = wait<SaveResult>(t);
        const char *error = r ? r->error : "timeout";
        system->release(t);
        return error;
    }

    // The loaded bytes, or the error text.
    std::string loaded(const char *name) {
        const u32 t = system->load(name);
        LoadResult *r = wait<LoadResult>(t);
        std::string out = !r         ? "timeout"
                          : r->error ? r->error
                                     : std::string(reinterpret_cast<char *>(r->data), r->size);
        system->release(t);
        return out;
    }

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

TEST_F(SaveSystemTest, NamesOutsideTheAlphabetAreRefused) {
    for (const char *name : {"a.b", "Save", "my save", "dir/x", "..", "a\\b"}) {
        EXPECT_STREQ(saved(name, "data"), "TARROWEN_SAVEDATA_INVALID_FILENAME") << name;
        EXPECT_EQ(loaded(name), "TARROWEN_SAVEDATA_INVALID_FILENAME") << name;
    }
    EXPECT_TRUE(log.contains("Invalid filename `a.b`"));
    EXPECT_STREQ(saved("ok_name-09", "data"), nullptr);
    EXPECT_EQ(loaded("ok_name-09"), "data");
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
    sighandler_t saved_handler = signal(SIGXFSZ, SIG_IGN);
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
    signal(SIGXFSZ, saved_handler);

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
