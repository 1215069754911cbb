// Workshop mods found in item folders the test writes: the ".mod" rule, bundle-only mods by their
// bundle's name, subscription order and the scan's thread.
#include "foundation/config/global_allocators.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log_capture.h"
#include "steam/workshop_mod_manager.h"
#include "support/steam/steam_world.h"
#include "support/test_file_system.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class WorkshopModManagerTest : public WithGlobalAllocators {
protected:
    void put(const std::string &name, const std::string &bytes) {
        std::filesystem::create_directories(std::filesystem::path(root.file(name)).parent_path());
        root.write(name, bytes);
    }
    // Scans to the end; the scan's thread is done within the bound.
    void scan(steam::ModManager &m) {
        ASSERT_TRUE(m.start_scan(true));
        EXPECT_FALSE(m.start_scan(true)) << "one scan at a time";
        EXPECT_EQ(m.num_mods(), 0u) << "nothing while scanning";
        for (int i = 0; i < 1000000 && m.is_scanning(); ++i)
            std::this_thread::yield();
        ASSERT_FALSE(m.is_scanning());
    }

    TempDirectory root;
};

} // namespace

TEST_F(WorkshopModManagerTest, ItemFoldersBecomeModsInSubscriptionOrder) {
    put("3/userdata/.keep", "");
    put("3/ugc/subscribed", "40\n10\n20\n30\n50\n60\n70\n");
    put("3/ugc/10/first.mod", "first mod");
    put("3/ugc/10/notes.txt", "x");
    put("3/ugc/20/a.mod", "a");
    put("3/ugc/20/b.mod", "b");
    put("3/ugc/30/deep/hidden.mod", "in a subfolder");
    put("3/ugc/40/0123456789abcdef.mod_bundle", "");
    put("3/ugc/50/0123456789ABCDEF.mod_bundle", "");
    put("3/ugc/60/0123456789abcde.mod_bundle", "");
    // 70 is subscribed but not installed.
    SteamWorld world;
    steamlo::UserContext &ana = world.add_user("ana", 3, 480, root.file("3/userdata").c_str());
    ScopedSteamUser scope(ana);
    ThreadManager threads(memory_globals::default_allocator(), "main");
    steam::ModManager m(threads);
    LogCapture log;
    scan(m);
    ASSERT_EQ(m.num_mods(), 2u);
    EXPECT_EQ(m.mod_id(0), 40u) << "Steam's order, not the folders'";
    EXPECT_EQ(m.mod_id(1), 10u);
    const ModText info = m.mod_info(1);
    EXPECT_EQ(std::string(info.text, info.length), "first mod");
    EXPECT_EQ(m.mod_info(0).length, 0u) << "a bundle-only mod's description is not read yet";
    const std::string text = log.text();
    for (const char *line : {"Mod with id 20 has more than one .mod file, skipping.",
                             "Mod with id 30 is missing .mod file, using deprecated mod loading",
                             "Mod with id 30 does not have exactly one bundle, skipping.",
                             "Mod with id 50 does not have exactly one bundle, skipping.",
                             "Mod with id 60 does not have exactly one bundle, skipping."})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // A new scan sees the folders as they are now.
    put("3/ugc/subscribed", "10\n");
    scan(m);
    ASSERT_EQ(m.num_mods(), 1u);
    EXPECT_EQ(m.mod_id(0), 10u);
}
