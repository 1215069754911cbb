// Remote storage over the user's folder: whole-file replacement, names that would leave the
// folder, the size limit and the fault hooks the cloud-save tests steer.
#include "support/steam/steam_world.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

// Gives each test a storage root of its own under the system's temporary folder, with a user whose
// data folder lies inside it. The test name is part of the path, which keeps two tests from
// meeting in one folder. The user is created in SetUp, because its folder must exist first.
struct RemoteFixture : ::testing::Test {
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("steamlo_remote_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left files here; FileExists on a fresh user has
        // to start from nothing.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "7" / "userdata");
        // The account's folder is "7", and the tests look for stored files in "7/remote", a
        // sibling of the userdata folder passed here and not a child of it.
        user = &world.add_user("ana", 7, 480, (root / "7" / "userdata").c_str());
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
    SteamWorld world;
    UserContext *user = nullptr;
};

// The shifted term breaks the 256-byte period that i * 131 alone would have: byte 0 is 0 and byte
// 256 is 0 + 1 = 1. Blocks put back in the wrong order therefore compare unequal.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + (i >> 8));
    return v;
}

} // namespace

TEST_F(RemoteFixture, FilesRoundTripAndReplaceWhole) {
    ScopedSteamUser scope(*user);
    ISteamRemoteStorage *rs = SteamRemoteStorage();
    ASSERT_NE(rs, nullptr);
    EXPECT_TRUE(rs->IsCloudEnabledForApp());
    EXPECT_FALSE(rs->FileExists("save"));
    EXPECT_EQ(rs->GetFileSize("save"), 0);
    // Larger than one chunk, so the write and the read both take several requests.
    const std::vector<uint8_t> big = pattern(3 * REMOTE_CHUNK + 17);
    ASSERT_TRUE(rs->FileWrite("save", big.data(), int32_t(big.size())));
    EXPECT_TRUE(rs->FileExists("save"));
    ASSERT_EQ(rs->GetFileSize("save"), int32_t(big.size()));
    // Ten bytes more than the file holds, so that the count returned must come from the file and
    // not from the buffer.
    std::vector<uint8_t> back(big.size() + 10);
    ASSERT_EQ(rs->FileRead("save", back.data(), int32_t(back.size())), int32_t(big.size()));
    back.resize(big.size());
    EXPECT_EQ(back, big);
    EXPECT_TRUE(std::filesystem::exists(root / "7" / "remote" / "save"));

    const uint8_t small[3] = {1, 2, 3};
    // The longer file is still there, so a size of 3 afterwards shows that nothing of its tail
    // survived the write.
    ASSERT_TRUE(rs->FileWrite("save", small, 3));
    uint8_t two[2];
    EXPECT_EQ(rs->FileRead("save", two, 2), 2) << "a read stops at the buffer";
    EXPECT_EQ(rs->GetFileSize("save"), 3);
    EXPECT_TRUE(rs->FileWrite("empty", small, 0));
    EXPECT_TRUE(rs->FileExists("empty"));
    // A missing file has size 0 too; FileExists is what tells the two apart.
    EXPECT_EQ(rs->GetFileSize("empty"), 0);

    EXPECT_TRUE(rs->FileForget("save"));
    EXPECT_TRUE(rs->FileExists("save")) << "a forgotten file stays";
    EXPECT_TRUE(rs->FileDelete("save"));
    EXPECT_FALSE(rs->FileExists("save"));
    EXPECT_FALSE(rs->FileDelete("save"));
    EXPECT_FALSE(rs->FileForget("save"));
}

TEST_F(RemoteFixture, NamesThatLeaveTheFolderAreRefused) {
    ScopedSteamUser scope(*user);
    ISteamRemoteStorage *rs = SteamRemoteStorage();
    // A real target for the first name below: were "../userdata/secret" followed from the remote
    // folder, FileExists would answer true and FileDelete would remove it.
    std::ofstream(root / "7" / "userdata" / "secret") << "x";
    const uint8_t b[1] = {9};
    const std::string long_name(261, 'a');
    for (const char *name :
         {"../userdata/secret", "..", ".", "/tmp/x", "a/b", "a\\b", "", long_name.c_str()}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(rs->FileWrite(name, b, 1));
        EXPECT_FALSE(rs->FileExists(name));
        EXPECT_EQ(rs->GetFileSize(name), 0);
        uint8_t out[4];
        EXPECT_EQ(rs->FileRead(name, out, 4), 0);
        EXPECT_FALSE(rs->FileDelete(name));
    }
    EXPECT_FALSE(rs->FileExists(nullptr));
    EXPECT_TRUE(std::filesystem::exists(root / "7" / "userdata" / "secret"));
    // Names up to 260 bytes are taken; the disk's own limit (255 here) still holds.
    EXPECT_TRUE(rs->FileWrite(std::string(255, 'a').c_str(), b, 1));
    // The buffer holds a single byte while the size claims one more than the limit, so the refusal
    // has to come from the size, before the data is read.
    EXPECT_FALSE(rs->FileWrite("huge", b, int32_t(MAX_REMOTE_FILE + 1)));
    EXPECT_FALSE(rs->FileExists("huge"));
}

TEST_F(RemoteFixture, FaultHooksAndWithheldInterface) {
    ScopedSteamUser scope(*user);
    ISteamRemoteStorage *rs = SteamRemoteStorage();
    const std::vector<uint8_t> data = pattern(100);
    ASSERT_TRUE(rs->FileWrite("f", data.data(), 100));

    // As the checks below use them, the arguments after the user are: cloud off, one failing
    // write, two empty size answers and one short read. Each count is used up by the calls, so
    // their order matters here.
    ASSERT_TRUE(hooks::remote_faults(user->id, false, 1, 2, 1));
    EXPECT_FALSE(rs->IsCloudEnabledForApp());
    const std::vector<uint8_t> other = pattern(50);
    EXPECT_FALSE(rs->FileWrite("f", other.data(), 50)) << "the failing write";
    EXPECT_EQ(rs->GetFileSize("f"), 0);
    EXPECT_EQ(rs->GetFileSize("f"), 0);
    EXPECT_EQ(rs->GetFileSize("f"), 100) << "two empty answers, then the old file's size";
    uint8_t out[100];
    EXPECT_EQ(rs->FileRead("f", out, 100), 50) << "a short read";
    // The short read is spent, and all 100 bytes of the first write come back: the failed write of
    // 50 left the old content in place.
    EXPECT_EQ(rs->FileRead("f", out, 100), 100);
    EXPECT_TRUE(rs->FileWrite("f", other.data(), 50));
    EXPECT_FALSE(std::filesystem::exists(root / "7" / "remote.tmp" / "f")) << "nothing pending left";

    // Comes last because the accessor answers null from here on.
    hooks::withhold(*user, INTERFACE_REMOTE_STORAGE);
    EXPECT_EQ(SteamRemoteStorage(), nullptr);
}

TEST(SteamloRemote, WithoutDataFolderNothingIsStored) {
    SteamWorld world;
    // No folder is given for this user. The interface is still handed out, and its calls refuse
    // instead.
    UserContext &ben = world.add_user("ben");
    ScopedSteamUser scope(ben);
    const uint8_t b[1] = {1};
    EXPECT_FALSE(SteamRemoteStorage()->FileWrite("f", b, 1));
    EXPECT_FALSE(SteamRemoteStorage()->FileExists("f"));
}
