// Workshop mods found in item folders the test writes: the ".mod" rule, bundle-only mods by their
// bundle's name, subscription order and the scan's thread.
#include "foundation/config/global_allocators.h"
#include "foundation/io/file_queue.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/resource/resource_package.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log_capture.h"
#include "steam/workshop_mod_manager.h"
#include "support/bundle_writer.h"
#include "support/steam/steam_world.h"
#include "support/test_file_system.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// Lays out the folders of one user: 3/userdata for the user, a numbered folder under 3/ugc for
// each item, and 3/ugc/subscribed with the item ids in subscription order.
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
        // The bound turns a scan that does not end into a failed assert instead of a hung test.
        for (int i = 0; i < 1000000 && m.is_scanning(); ++i)
            std::this_thread::yield();
        ASSERT_FALSE(m.is_scanning());
    }

    TempDirectory root;
};

uint64_t id64(const char *name) {
    return IdString64(name).id();
}

// A mod's bundle: its "mod" description, a package listing one unit, the unit and a texture.
std::string mod_bundle() {
    BundleFixture b;
    const uint64_t unit = id64("unit"), texture = id64("texture");
    // The package holds a count of 1, the type and name of the unit as 64-bit ids and one byte of
    // 1, 21 bytes in all. The texture is in the bundle but not in this list, so a load that
    // ignored the list would show.
    std::string package = u32_bytes(1) + u64_bytes(unit) + u64_bytes(id64("units/a")) + std::string(1, '\1');
    b.entries = {{id64("mod"), id64("m")},
                 {id64("package"), id64("content/extra")},
                 {texture, id64("t")},
                 {unit, id64("units/a")}};
    // The 16 filler bytes stand in front of the description and must not appear in mod_info.
    b.records = {{id64("mod"), id64("m"), 0, {{0, std::string(16, 'h') + "a bundle mod"}}},
                 {id64("package"), id64("content/extra"), 0, {{0, package}}},
                 {texture, id64("t"), 0, {{0, "t"}}},
                 {unit, id64("units/a"), 0, {{0, "u"}}}};
    return b.file();
}

} // namespace

TEST_F(WorkshopModManagerTest, ItemFoldersBecomeModsInSubscriptionOrder) {
    put("3/userdata/.keep", "");
    // Of these nine only 40 and 10 become mods: 10 has a single .mod file, 40 has one bundle with
    // a name of 16 lower-case hex digits. 20 has two .mod files and 30 has its only one in a
    // subfolder. The bundle names of 50, in upper case, and 60, with 15 digits, do not count. The
    // bundle of 80 is empty and that of 90 is cut after 40 bytes.
    put("3/ugc/subscribed", "40\n10\n20\n30\n50\n60\n70\n80\n90\n");
    put("3/ugc/10/first.mod", "first mod");
    put("3/ugc/10/notes.txt", "x");
    put("3/ugc/20/a.mod", "a");
    put("3/ugc/20/b.mod", "b");
    put("3/ugc/30/deep/hidden.mod", "in a subfolder");
    put("3/ugc/40/0123456789abcdef.mod_bundle", mod_bundle());
    put("3/ugc/80/00000000000000aa.mod_bundle", "");
    put("3/ugc/90/00000000000000bb.mod_bundle", mod_bundle().substr(0, 40));
    put("3/ugc/50/0123456789ABCDEF.mod_bundle", "");
    put("3/ugc/60/0123456789abcde.mod_bundle", "");
    // 70 is subscribed but not installed.
    SteamWorld world;
    steamlo::UserContext &ana = world.add_user("ana", 3, 480, root.file("3/userdata").c_str());
    ScopedSteamUser scope(ana);
    ThreadManager threads(memory_globals::default_allocator(), "main");
    FileQueue files(threads); // bundles are read through it, as in the engine
    steam::ModManager m(threads);
    LogCapture log;
    scan(m);
    ASSERT_EQ(m.num_mods(), 2u);
    EXPECT_EQ(m.mod_id(0), 40u) << "Steam's order, not the folders'";
    EXPECT_EQ(m.mod_id(1), 10u);
    const ModText info = m.mod_info(1);
    EXPECT_EQ(std::string(info.text, info.length), "first mod");
    const ModText bundled = m.mod_info(0);
    EXPECT_EQ(std::string(bundled.text, bundled.length), "a bundle mod")
        << "the \"mod\" resource after 16 bytes";
    const std::string text = log.text();
    // The messages about damaged bundles are matched in pieces, leaving out the parts that are not
    // fixed here.
    for (const char *line :
         {"Mod with id 20 has more than one .mod file, skipping.",
          "Mod with id 30 is missing .mod file, using deprecated mod loading",
          "Mod with id 30 does not have exactly one bundle, skipping.",
          "Mod with id 50 does not have exactly one bundle, skipping.",
          "Mod with id 60 does not have exactly one bundle, skipping.", "Mod with id 80: bundle ",
          "00000000000000aa.mod_bundle is damaged (the file ends",
          "00000000000000bb.mod_bundle is damaged ("})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // A package the bundle lists loads what it lists from the mod's bundle; any other is read from
    // the bundle named after it, which must pass the same check.
    ResourceManager resources(nullptr, nullptr);
    ResourcePackage *listed = m.resource_package(resources, 0, "content/extra");
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->parts.size(), 1u);
    const ResourcePackagePart &part = *listed->parts[0];
    EXPECT_STREQ(part.bundle->path, "0123456789abcdef.mod_bundle");
    EXPECT_STREQ(part.bundle->stream_path, "0123456789abcdef.stream");
    ASSERT_EQ(part.resources.size(), 1u);
    EXPECT_EQ(part.resources[0].name.id(), id64("units/a"));
    // The package's name is the upper half of the 64-bit id: 0x1122334455667788 would give
    // 0x11223344.
    EXPECT_EQ(listed->name, u32(id64("content/extra") >> 32));
    m.release_resource_package(listed);
    // The bundle does not list this package and the folder has no file named after it, so the
    // result is null and not an empty package.
    EXPECT_EQ(m.resource_package(resources, 0, "content/missing"), nullptr);
    char named[64];
    // The file name is the id as 16 lower-case hex digits padded with zeros, the form the scan
    // accepts too. The file is written after the scan and still found, because it is looked for
    // when the package is requested.
    snprintf(named, sizeof named, "%016llx.mod_bundle", (unsigned long long)id64("content/other"));
    put(std::string("3/ugc/40/") + named, mod_bundle());
    ResourcePackage *other = m.resource_package(resources, 0, "content/other");
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->parts[0]->bundle->path, named);
    EXPECT_TRUE(other->parts[0]->resources.empty()) << "the whole bundle";
    m.release_resource_package(other);

    // A new scan sees the folders as they are now.
    put("3/ugc/subscribed", "10\n");
    // Folder 40 now holds two bundles but is no longer subscribed. scan() also checks that the two
    // earlier mods are gone while the new scan runs, so the count of 1 is a fresh result and
    // nothing was appended.
    scan(m);
    ASSERT_EQ(m.num_mods(), 1u);
    EXPECT_EQ(m.mod_id(0), 10u);
}
