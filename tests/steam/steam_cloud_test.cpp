// Cloud saves over the stand-in's remote storage: the file and payload layouts byte for byte, the
// load's retries, what a load makes of foreign or broken files, tokens, and the `Cloud` module.
#include "application/application/save_blob.h"
#include "foundation/config/global_allocators.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log_capture.h"
#include "steam/steam_cloud.h"
#include "steam/steam_script.h"
#include "support/script_world.h"
#include "support/steam/steam_world.h"
#include "support/test_file_system.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

u32 cloud_sleeps = 0;
void count_sleep(u32 ms) {
    EXPECT_EQ(ms, 500u);
    ++cloud_sleeps;
}

// A user with a data folder, current for the fixture, and a cloud service over its storage.
struct CloudSetup {
    explicit CloudSetup(ThreadManager &threads) {
        std::filesystem::create_directories(root.file("5/userdata"));
        user = &world.add_user("ana", 5, 480, root.file("5/userdata").c_str());
        scope = std::make_unique<ScopedSteamUser>(*user);
        cloud_sleeps = 0;
        cloud = std::make_unique<SteamCloud>(threads, *SteamRemoteStorage(), &count_sleep);
    }
    // Runs updates until the token's command is done (bounded).
    CloudRecord &wait(u32 token) {
        CloudRecord *r = cloud->find(token);
        EXPECT_NE(r, nullptr);
        for (int i = 0; i < 2000000 && r && r->state != CLOUD_DONE; ++i) {
            cloud->update();
            std::this_thread::yield();
        }
        EXPECT_EQ(r->state, CLOUD_DONE);
        return *r;
    }
    // Waits for a command whose token was closed: the worker is done once a later one is.
    void drain() {
        const u32 t = cloud->forget("drain");
        wait(t);
        cloud->close(t);
    }
    std::string path(const std::string &name) const { return root.file("5/remote/" + name); }
    std::string file(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::string &name, const std::string &bytes) const {
        std::filesystem::create_directories(root.file("5/remote"));
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    u32 save(const char *name, const std::string &bytes) {
        Array<u8> data(cloud->allocator);
        data.resize(u32(bytes.size()));
        if (!bytes.empty()) memcpy(data.data(), bytes.data(), bytes.size());
        return cloud->save(name, data);
    }
    static std::string data_of(const CloudRecord &r) {
        return std::string((const char *)r.data.data(), r.data.size());
    }

    TempDirectory root;
    SteamWorld world;
    steamlo::UserContext *user = nullptr;
    std::unique_ptr<ScopedSteamUser> scope;
    std::unique_ptr<SteamCloud> cloud;
};

class SteamCloudTest : public WithGlobalAllocators {
protected:
    ThreadManager threads{memory_globals::default_allocator(), "main"};
    LogCapture log;
    CloudSetup s{threads};
};

// The lines on "SteamCloud" at any level, without what comes before the channel.
std::vector<std::string> cloud_lines(const LogCapture &log) {
    std::vector<std::string> out;
    const std::string tag = std::string("[") + CLOUD_CHANNEL + "] ";
    for (const std::string &w : log.writes) {
        const size_t at = w.find(tag);
        if (at == std::string::npos) continue;
        std::string line = w.substr(at + tag.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string words(std::initializer_list<u32> list) {
    std::string out;
    for (u32 w : list)
        out.append(reinterpret_cast<const char *>(&w), 4);
    return out;
}

} // namespace

TEST_F(SteamCloudTest, FileLayoutRoundTripAndTokens) {
    const std::string payload = "payload bytes \x01\x02";
    const u32 t1 = s.save("slot", payload);
    EXPECT_EQ(t1, 1u) << "tokens start at 1";
    ASSERT_NE(s.cloud->find(t1), nullptr);
    EXPECT_EQ(s.cloud->find(t1)->kind, u32(CLOUD_SAVE));
    CloudRecord &saved = s.wait(t1);
    EXPECT_EQ(saved.error, 0u);

    const std::string file = s.file("slot");
    ASSERT_GE(file.size(), 24u);
    EXPECT_EQ(file.substr(0, 12), std::string("\xD4\xFD\x1C\x6B\x5F\x7B\x23\xCC\x01\x00\x00\x00", 12));
    Array<u8> decoded(memory_globals::default_allocator());
    ASSERT_TRUE(decode_save_blob(file.data(), u32(file.size()), decoded, 12))
        << "the save blob behind the header";
    EXPECT_EQ(std::string((const char *)decoded.data(), decoded.size()), payload);

    const u32 t2 = s.cloud->load("slot");
    EXPECT_EQ(t2, 2u);
    CloudRecord &loaded = s.wait(t2);
    EXPECT_EQ(loaded.error, 0u);
    EXPECT_EQ(CloudSetup::data_of(loaded), payload);
    s.cloud->close(t2);
    EXPECT_EQ(s.cloud->find(t2), nullptr);
    s.cloud->close(t2); // a closed token is ignored
    s.cloud->close(77);
    EXPECT_EQ(s.cloud->load("slot"), 3u) << "never reused";
}

TEST_F(SteamCloudTest, LoadsOfForeignAndBrokenFiles) {
    const std::string header = words({CLOUD_FILE_MAGIC_0, CLOUD_FILE_MAGIC_1, 1});
    struct Case {
        const char *name;
        std::string bytes;
        u32 error;
        const char *line; // on "SteamCloud"
    };
    const Case cases[] = {
        {"plain", "no header here, delivered as it is", 0, nullptr},
        {"short", header.substr(0, 11), 0, nullptr},
        {"v2", words({CLOUD_FILE_MAGIC_0, CLOUD_FILE_MAGIC_1, 2}) + "xxxxxxxxxxxx", CLOUD_UNSUPPORTED_VERSION,
         "File `v2` has unsupported version 2"},
        {"cut", header + "abc", CLOUD_BROKEN_FILE, "File `cut` is broken"},
        // A corrupt uncompressed size above the blob reader's cap is refused before any allocation.
        {"huge", header + words({0, 4, MAX_SAVE_BLOB_SIZE + 1}) + "abcd", CLOUD_BROKEN_FILE,
         "File `huge` is broken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.put(c.name, c.bytes);
        log.writes.clear();
        const u32 t = s.cloud->load(c.name);
        CloudRecord &r = s.wait(t);
        EXPECT_EQ(r.error, c.error);
        if (!c.error) EXPECT_EQ(CloudSetup::data_of(r), c.bytes);
        if (c.error) EXPECT_EQ(r.data.size(), 0u);
        if (c.line) EXPECT_EQ(cloud_lines(log), std::vector<std::string>{c.line});
        s.cloud->close(t);
    }
    log.writes.clear();
    CloudRecord &missing = s.wait(s.cloud->load("absent"));
    EXPECT_EQ(missing.error, u32(CLOUD_NON_EXISTING_FILE));
    EXPECT_EQ(cloud_lines(log), std::vector<std::string>{"File `absent` not found"});
    EXPECT_EQ(cloud_sleeps, 0u);
}

TEST_F(SteamCloudTest, EmptyOrShortReadsAreRetriedTenTimes) {
    s.wait(s.save("f", "twelve bytes or more of data"));
    // Nine empty answers, then the file: the tenth attempt reads it.
    ASSERT_TRUE(steamlo::hooks::remote_faults(s.user->id, true, 0, 9, 0));
    CloudRecord &late = s.wait(s.cloud->load("f"));
    EXPECT_EQ(late.error, 0u);
    EXPECT_EQ(CloudSetup::data_of(late), "twelve bytes or more of data");
    EXPECT_EQ(cloud_sleeps, 9u);

    cloud_sleeps = 0;
    log.writes.clear();
    ASSERT_TRUE(steamlo::hooks::remote_faults(s.user->id, true, 0, 10, 0));
    CloudRecord &empty = s.wait(s.cloud->load("f"));
    EXPECT_EQ(empty.error, u32(CLOUD_BROKEN_FILE));
    EXPECT_EQ(cloud_sleeps, 9u) << "10 attempts";
    const auto lines = cloud_lines(log);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "File `f` is empty, retrying...");
    EXPECT_EQ(lines[9], "File `f` is empty");

    cloud_sleeps = 0;
    log.writes.clear();
    ASSERT_TRUE(steamlo::hooks::remote_faults(s.user->id, true, 0, 0, 10));
    CloudRecord &cut = s.wait(s.cloud->load("f"));
    EXPECT_EQ(cut.error, u32(CLOUD_BROKEN_FILE));
    const auto cut_lines = cloud_lines(log);
    ASSERT_EQ(cut_lines.size(), 10u);
    const u32 size = u32(s.file("f").size());
    EXPECT_EQ(cut_lines[0], "File `f` has mismatched size " + std::to_string(size / 2) +
                                " != " + std::to_string(size) + ", retrying...");
    EXPECT_EQ(cut_lines[9], "File `f` could not be loaded fully " + std::to_string(size / 2) +
                                " != " + std::to_string(size));
}

TEST_F(SteamCloudTest, FailuresOfSaveForgetAndDelete) {
    ASSERT_TRUE(steamlo::hooks::remote_faults(s.user->id, true, 1, 0, 0));
    EXPECT_EQ(s.wait(s.save("f", "x")).error, u32(CLOUD_SAVE_FAILED));
    EXPECT_EQ(s.wait(s.cloud->forget("none")).error, u32(CLOUD_FORGET_FAILED));
    EXPECT_EQ(s.wait(s.cloud->remove("none")).error, u32(CLOUD_DELETE_FAILED));
    EXPECT_EQ(cloud_lines(log), (std::vector<std::string>{"Failed to write `f`", "Failed to forget `none`",
                                                          "Failed to delete `none`"}));
    // A name that would leave the storage folder fails like any other write.
    EXPECT_EQ(s.wait(s.save("../userdata/x", "x")).error, u32(CLOUD_SAVE_FAILED));
    EXPECT_FALSE(std::filesystem::exists(s.root.file("5/userdata/x")));

    s.wait(s.save("f", "x"));
    EXPECT_EQ(s.wait(s.cloud->forget("f")).error, 0u);
    EXPECT_EQ(s.wait(s.cloud->remove("f")).error, 0u);
    EXPECT_FALSE(std::filesystem::exists(s.path("f")));
}

TEST_F(SteamCloudTest, ClosingBeforeTheEndDropsTheResultButTheSaveIsWritten) {
    const u32 t = s.save("early", "still written");
    s.cloud->close(t);
    EXPECT_EQ(s.cloud->find(t), nullptr);
    s.drain();
    EXPECT_EQ(s.cloud->find(t), nullptr);
    Array<u8> decoded(memory_globals::default_allocator());
    const std::string file = s.file("early");
    ASSERT_TRUE(decode_save_blob(file.data(), u32(file.size()), decoded, 12));
    const u32 l = s.cloud->load("early");
    s.cloud->close(l);
    s.drain(); // the dropped load's data is freed (the leak check would say otherwise)
    // Open tokens at the end are released by the service's destructor.
    s.save("left", "open");
    s.cloud->load("early");
}

TEST_F(SteamCloudTest, NoServiceWithoutTheInterfaceOrTheCloud) {
    Allocator &a = memory_globals::default_allocator();
    SteamCloud *c = SteamCloud::create(a, threads);
    ASSERT_NE(c, nullptr);
    make_delete(a, c);
    ASSERT_TRUE(steamlo::hooks::remote_faults(s.user->id, false, 0, 0, 0));
    EXPECT_EQ(SteamCloud::create(a, threads), nullptr);
    ASSERT_TRUE(steamlo::hooks::remote_faults(s.user->id, true, 0, 0, 0));
    steamlo::hooks::withhold(*s.user, steamlo::INTERFACE_REMOTE_STORAGE);
    EXPECT_EQ(SteamCloud::create(a, threads), nullptr);
}

namespace {

class CloudModuleTest : public ScriptWorldTest {
protected:
    void start(bool with_service) {
        threads = std::make_unique<ThreadManager>(allocator, "main");
        s = std::make_unique<CloudSetup>(*threads);
        steam::load_cloud_api(*env, with_service ? s->cloud.get() : nullptr);
        EXPECT_EQ(run("C = tarrowen.Cloud"), "");
    }
    ~CloudModuleTest() override { s.reset(); }
    // Updates until `progress` of the global token `name` says done.
    std::string finish(const char *token) {
        const std::string check = std::string("return Cloud_done(") + token + ")";
        EXPECT_EQ(run("function Cloud_done(t) local p = C.progress(t) return p and p.done end"), "");
        for (int i = 0; i < 2000000 && eval(check) != "true"; ++i) {
            s->cloud->update();
            std::this_thread::yield();
        }
        return eval(check);
    }
    std::unique_ptr<CloudSetup> s;
};

} // namespace

TEST_F(CloudModuleTest, SaveAndLoadATable) {
    start(true);
    EXPECT_EQ(eval("return C.enabled()"), "true");
    EXPECT_EQ(run("T = C.auto_save('slot', {a = 1, b = 'two', 3})"), "");
    EXPECT_EQ(eval("return C.progress(T).done"), "false") << "pending";
    EXPECT_EQ(eval("return C.progress(T).error"), "nil");
    ASSERT_EQ(finish("T"), "true");
    EXPECT_EQ(eval("return C.progress(T).error"), "nil");
    EXPECT_EQ(eval("local p = C.progress(T) return p.data"), "nil") << "a save adds nothing";

    // The payload: two words, then the value serializer's blob with its 16-byte header.
    Array<u8> decoded(memory_globals::default_allocator());
    const std::string file = s->file("slot");
    ASSERT_TRUE(decode_save_blob(file.data(), u32(file.size()), decoded, 12));
    ASSERT_GE(decoded.size(), 24u);
    const std::string head((const char *)decoded.data(), 24);
    EXPECT_EQ(head.substr(0, 8), std::string("\x0E\xBF\x53\x40\x8C\x67\xDE\x03", 8));
    EXPECT_EQ(head.substr(8, 16), words({decoded.size() - 24, 0, 1, 0}));

    EXPECT_EQ(run("L = C.auto_load('slot')"), "");
    ASSERT_EQ(finish("L"), "true");
    EXPECT_EQ(eval("local d = C.progress(L).data return d.a .. d.b .. d[1]"), "1two3");
    EXPECT_EQ(eval("local x, y = C.progress(L).data, C.progress(L).data return x ~= y and x.b == y.b"),
              "true")
        << "two equal, separate values";
    EXPECT_EQ(run("C.close(L)"), "");
    EXPECT_EQ(eval("return C.progress(L)"), "nil") << "a closed token";
    EXPECT_EQ(eval("return C.progress(C.auto_load('slot')).done"), "false");
}

TEST_F(CloudModuleTest, PayloadsThatAreNotAValue) {
    start(true);
    const std::string magic = words({0x4053BF0E, 0x03DE678C});
    struct Case {
        const char *name;
        std::string payload;
        const char *error;
        const char *line;
    };
    const Case cases[] = {
        {"raw", "written without the payload header", "broken_file",
         "Trying to load data without magic header"},
        {"long", magic + words({1000, 0, 1, 0}), "broken_file", "Trying to load data without magic header"},
        {"newer", magic + words({0, 0, 2, 0}), "unsupported_version", nullptr},
        {"type", magic + words({0, 7, 1, 0}), "unsupported_version", "Trying to load data of unknown type 7"},
        {"kind", magic + words({4, 0, 1, 0}) + words({99}), "broken_file", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s->put(c.name, c.payload); // no cloud header: delivered as the payload
        log.writes.clear();
        ASSERT_EQ(run(std::string("L = C.auto_load('") + c.name + "')"), "");
        ASSERT_EQ(finish("L"), "true");
        EXPECT_EQ(eval("return C.progress(L).error"), c.error);
        EXPECT_EQ(eval("return C.progress(L).data"), "nil");
        if (c.line) EXPECT_EQ(cloud_lines(log).back(), c.line);
        EXPECT_EQ(run("C.close(L)"), "");
    }
    EXPECT_EQ(run("L = C.auto_load('absent')"), "");
    ASSERT_EQ(finish("L"), "true");
    EXPECT_EQ(eval("return C.progress(L).error"), "non_existing_file");
    ASSERT_TRUE(steamlo::hooks::remote_faults(s->user->id, true, 1, 0, 0));
    EXPECT_EQ(run("L = C.auto_save('f', 1)"), "");
    ASSERT_EQ(finish("L"), "true");
    EXPECT_EQ(eval("return C.progress(L).error"), "save_failed");
    EXPECT_EQ(run("L = C.delete('f')"), "");
    ASSERT_EQ(finish("L"), "true");
    EXPECT_EQ(eval("return C.progress(L).error"), "delete_failed");
    EXPECT_NE(run("C.auto_save(1)"), "") << "a name that is not a string";
    EXPECT_NE(run("C.progress({})"), "") << "not a token";
    EXPECT_NE(run("C.auto_save('f', function() end)"), "") << "a value the serializer refuses";
}

TEST_F(CloudModuleTest, WithoutTheService) {
    start(false);
    EXPECT_EQ(eval("return C.enabled()"), "false");
    EXPECT_EQ(eval("return C.progress(C.auto_save('f', {1}))"), "nil");
    EXPECT_EQ(eval("return C.progress(C.auto_load('f'))"), "nil");
    EXPECT_EQ(eval("return C.progress(C.forget('f'))"), "nil");
    EXPECT_EQ(run("C.close(C.delete('f'))"), "");
    EXPECT_FALSE(std::filesystem::exists(s->path("f")));
}
