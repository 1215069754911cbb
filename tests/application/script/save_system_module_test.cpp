/*
 * Drives saving and loading from Lua snippets and checks the progress, data and error that a
 * script gets back. Work is asynchronous: a call returns a token, kept in the Lua global `t`, and
 * it finishes only while the test keeps calling update on the save system. Bad characters in a
 * name raise a Lua error at the call, whereas a missing or damaged save ends as an error code on a
 * finished token. Damaged saves are written from C++, since the module itself writes well-formed
 * ones.
 */
#include "application/application/save_system.h"
#include "foundation/thread/thread_manager.h"
#include "support/script_world.h"
#include "support/test_file_system.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstring>
#include <thread>

// The `SaveSystem` module over a save system in a temporary folder.
namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class SaveSystemModuleTest : public ScriptWorldTest {
protected:
    SaveSystemModuleTest() {
        // This has to run before the API is loaded below: the module's entry in the engine table
        // appears only once the application has a save system.
        EXPECT_EQ(eval("return tostring(tarrowen.SaveSystem)"), "nil") << "no save folder, no module";
        saves = std::make_unique<SaveSystem>(*manager, dir.path.c_str());
        application.save_system = saves.get();
        load_save_system_api(*env, &application, script_allocator);
        EXPECT_EQ(run("SaveSystem = tarrowen.SaveSystem"), "");
    }
    ~SaveSystemModuleTest() override {
        lua_gc(env->L, LUA_GCCOLLECT, 0); // tokens are collected while the module is whole
        // Members are destroyed before the base class, so without this the application would point
        // at a dead save system during the rest of the teardown.
        application.save_system = nullptr;
    }

    // Updates the save system until the token in the global `t` is done; the progress seen each time.
    std::vector<std::string> wait() {
        std::vector<std::string> seen;
        // With a sleep of 1 ms per round, a stuck token fails the test after some five seconds
        // instead of hanging it.
        for (int i = 0; i < 5000; ++i) {
            saves->update();
            // Progress is recorded before `done` is tested, so the last entry belongs to the
            // finished token and the list has at least one entry.
            seen.push_back(eval("return SaveSystem.progress(t).progress"));
            if (eval("return tostring(SaveSystem.progress(t).done)") == "true") return seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the token never finished";
        return seen;
    }

    // A blob saved as given, past the module.
    void save_raw(const char *name, const std::string &bytes) {
        // The buffer comes from the save system's own allocator and is not freed here. The extra
        // byte keeps the size above zero for an empty string.
        u8 *data = static_cast<u8 *>(saves->allocator.allocate(bytes.size() + 1, 4).pointer);
        memcpy(data, bytes.data(), bytes.size());
        const u32 token = saves->save(name, data, u32(bytes.size()));
        for (int i = 0; i < 5000; ++i) {
            saves->update();
            const auto *r = static_cast<const SaveResult *>(saves->find_result(token));
            if (r && r->done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Lua never sees this token, so no garbage collection would release it.
        saves->release(token);
    }

    TempDirectory dir;
    std::unique_ptr<ThreadManager> manager =
        std::make_unique<ThreadManager>(memory_globals::default_allocator(), "main");
    // Declared after the folder and the thread manager it is built on, so it is destroyed before
    // both.
    std::unique_ptr<SaveSystem> saves;
};

TEST_F(SaveSystemModuleTest, NamesTakeLowerCaseDigitsUnderscoreAndDash) {
    EXPECT_THAT(run("SaveSystem.auto_save('Slot1', 1)"), HasSubstr("Illegal character in save name Slot1"));
    EXPECT_THAT(run("SaveSystem.auto_load('a b')"), HasSubstr("Illegal character in save name a b"));
    EXPECT_EQ(run("t = SaveSystem.auto_save('slot_0-9', 1)"), "");
    EXPECT_EQ(eval("return tostring(SaveSystem.exists())"), "true");
    wait();
    EXPECT_EQ(eval("return tostring(SaveSystem.progress(t).error)"), "nil");
    // The empty name passes the module's check and is the save system's invalid name.
    for (const char *call : {"t = SaveSystem.auto_save('', 1)", "t = SaveSystem.auto_load('')"}) {
        ASSERT_EQ(run(call), "") << call;
        wait();
        EXPECT_EQ(eval("return SaveSystem.progress(t).error"), "TARROWEN_SAVEDATA_INVALID_FILENAME") << call;
    }
}

TEST_F(SaveSystemModuleTest, ASavedTableLoadsBackAsFreshEqualTables) {
    ASSERT_EQ(run("t = SaveSystem.auto_save('game', {level = 3, name = 'north', flags = {true, false}})"),
              "");
    const std::vector<std::string> saving = wait();
    ASSERT_EQ(run("t = SaveSystem.auto_load('game')"), "");
    const std::vector<std::string> loading = wait();
    for (const std::vector<std::string> *seen : {&saving, &loading}) {
        // Progress may stand still but not fall. A token done at the first look leaves one entry
        // and nothing to compare.
        for (size_t i = 1; i < seen->size(); ++i)
            EXPECT_LE(std::stod((*seen)[i - 1]), std::stod((*seen)[i]));
        EXPECT_EQ(seen->back(), "1");
    }
    // `~=` on tables compares identity, so the leading "true" means that two progress calls built
    // two separate tables from one load.
    EXPECT_EQ(eval("local a, b = SaveSystem.progress(t), SaveSystem.progress(t) "
                   "return tostring(a.data ~= b.data) .. a.data.level .. b.data.name .. "
                   "tostring(a.data.flags[1]) .. tostring(a.data.flags[2]) .. tostring(a.error)"),
              "true3northtruefalsenil");
    ASSERT_EQ(run("SaveSystem.close(t)"), "");
    // A closed token is still a valid argument and gives nil; a plain table is not a token and
    // raises.
    EXPECT_EQ(eval("return tostring(SaveSystem.progress(t))"), "nil");
    EXPECT_THAT(run("SaveSystem.progress({})"), HasSubstr("SaveToken"));
}

TEST_F(SaveSystemModuleTest, ANeverSavedNameEndsMissing) {
    ASSERT_EQ(run("t = SaveSystem.auto_load('nothing')"), "");
    wait();
    EXPECT_EQ(eval("local p = SaveSystem.progress(t) return tostring(p.done) .. ' ' .. p.error .. ' ' .. "
                   "tostring(p.data)"),
              "true TARROWEN_SAVEDATA_ERROR_MISSING nil");
}

// Builds a 16-byte header of four u32 in the machine's byte order, with the payload behind it. The
// length is passed separately so that it can disagree with the payload.
std::string blob(u32 length, u32 type, u32 version, const std::string &payload) {
    const u32 header[4] = {length, type, version, 0};
    return std::string(reinterpret_cast<const char *>(header), sizeof header) + payload;
}

TEST_F(SaveSystemModuleTest, DamagedBlobsLoadAsErrorsWithoutData) {
    // The explicit size is needed because the bytes contain zeros, at which a plain C string would
    // end.
    const std::string is_true("\x04\0\0\0\x01\0\0\0", 8);
    // The payload has 8 bytes, so lengths 9 and 4 are both broken, one too long and one too short.
    // The 7-byte case is smaller than the header itself. An unknown type (7) and a newer version
    // (2) share one error code.
    struct Case {
        std::string bytes;
        const char *error;
    } cases[] = {
        {blob(8, 0, 1, is_true), "nil"}, // sound: the reference
        {blob(8, 0, 0, is_true), "nil"}, // version 0 reads too
        {std::string("\x08\0\0\0\0\0\0", 7), "TARROWEN_SAVEDATA_BROKEN"},
        {blob(9, 0, 1, is_true), "TARROWEN_SAVEDATA_BROKEN"},
        {blob(8, 0, 2, is_true), "TARROWEN_UNSUPPORTED_VERSION"},
        {blob(8, 7, 1, is_true), "TARROWEN_UNSUPPORTED_VERSION"},
        {blob(8, 0, 1, std::string("\x63\0\0\0\x01\0\0\0", 8)), "TARROWEN_SAVEDATA_BROKEN"},
        {blob(4, 0, 1, is_true), "TARROWEN_SAVEDATA_BROKEN"},
    };
    for (const Case &c : cases) {
        // Every case saves over the same name, so the load must see the newest bytes.
        save_raw("damaged", c.bytes);
        ASSERT_EQ(run("t = SaveSystem.auto_load('damaged')"), "");
        wait();
        // A sound blob gives "nil true"; a damaged one gives its code followed by nil, so no
        // partial data reaches the script.
        EXPECT_EQ(
            eval("local p = SaveSystem.progress(t) return tostring(p.error) .. ' ' .. tostring(p.data)"),
            std::string(c.error) + (c.error == std::string("nil") ? " true" : " nil"))
            << c.error;
    }
    // The script gets only the general code for type 7; the number itself is in the log.
    EXPECT_THAT(lines("Save", true), testing::Contains("error: Trying to load data of unknown type 7"));
}

} // namespace
} // namespace tarrowen::test
