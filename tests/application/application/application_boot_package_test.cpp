/*
 * Starts a whole application twice, from loose files and then from bundles, and checks that its
 * boot package ends up loaded either way. Each pass writes its data into a fresh folder, runs the
 * application, looks the resources up by type and name, and shuts down. The loose form needs an
 * index and one file per resource; the bundled form needs a bundle per package and a database that
 * names the bundles.
 */
#include "application_test_support.h"

#include "foundation/config/global_allocators.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/common_package_manager.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/resource/resource_package.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "support/bundle_database_writer.h"
#include "support/bundle_writer.h"
#include "support/test_file_system.h"

namespace tarrowen::test {
using namespace game_data;
namespace {

const IdString64 PACKAGE("package"), DATA("data"), BOOT("boot"), COMMON("common");
const IdString64 SCRIPT("scripts/boot"), SHARED("shared");

// Writes the count, then the type and name ids of each pair, then one closing byte of value 1. A
// list of one pair takes 4 + 16 + 1 = 21 bytes.
std::string package_resource_bytes(const std::vector<std::pair<IdString64, IdString64>> &list) {
    std::string out = u32_bytes(uint32_t(list.size()));
    for (const auto &[type, name] : list)
        out += u64_bytes(type.id()) + u64_bytes(name.id());
    return out + std::string(1, '\1');
}

// Loose data beside the executable, in the folder "bin": the index and one file per resource.
void write_loose_data(const TempDirectory &folder,
                      const std::vector<std::pair<ExplodedDatabaseFixture::Entry, std::string>> &files) {
    ExplodedDatabaseFixture f;
    for (const auto &[entry, bytes] : files) {
        f.entries.push_back(entry);
        const std::string path = "bin/" + ExplodedDatabaseFixture::data_path(entry.data_id);
        // mkdir makes one level at a time, so each parent is created from the left: "bin" first,
        // then the folders below it. A folder that already exists only makes the call fail, and
        // the result is not used.
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir(folder.file(path.substr(0, slash)).c_str(), 0755);
        folder.write(path, bytes);
    }
    f.sort();
    folder.write("bin/exploded_database.db", f.file());
}

class ApplicationBootPackageTest : public WithGlobalAllocators {};

// The boot package lists the raw "data" resource SCRIPT; from bundles it also needs a common package
// that holds SHARED.
TEST_F(ApplicationBootPackageTest, TheBootPackageLoadsFromLooseDataAndFromBundles) {
    // Both passes share the checks further down, and the trace tells which one failed.
    for (bool bundled : {false, true}) {
        SCOPED_TRACE(bundled ? "bundled" : "loose");
        FakeGame::install();
        LogCapture log;
        DataFolder data("boot_package = \"boot\"");
        if (bundled) {
            mkdir(data.folder.file("bundle").c_str(), 0755);
            data.folder.write("bundle/settings.ini", "boot_package = \"boot\"");
            BundleFixture boot;
            // The boot bundle lists two entries but holds a record only for the script. The entry
            // for COMMON carries the common-package mode, and its content comes from its own
            // bundle.
            boot.entries = {{DATA.id(), SCRIPT.id()},
                            {PACKAGE.id(), COMMON.id(), Bundle::MODE_COMMON_PACKAGE}};
            boot.records = {{DATA.id(), SCRIPT.id(), 0, {{0, "print('boot')"}}}};
            data.folder.write("bundle/boot.bundle", boot.file());
            BundleFixture common;
            common.entries = {{DATA.id(), SHARED.id()}};
            common.records = {{DATA.id(), SHARED.id(), 0, {{0, "shared"}}}};
            data.folder.write("bundle/common.bundle", common.file());
            // Ties each package name to its bundle and stream file names. Only the bundle files
            // are written here.
            BundleDatabaseFixture database;
            database.packages = {{BOOT.id(), {{"boot.bundle", "boot.stream"}}},
                                 {COMMON.id(), {{"common.bundle", "common.stream"}}}};
            data.folder.write("bundle/bundle_database.data", database.file());
        } else {
            // The data ids 0x101 and 0x102 differ because each one determines the path of its
            // resource's file.
            write_loose_data(data.folder, {{{PACKAGE.id(), BOOT.id(), 0, 0x101, 0},
                                            package_resource_bytes({{DATA, SCRIPT}})},
                                           {{DATA.id(), SCRIPT.id(), 0, 0x102, 0}, "print('boot')"}});
        }

        Options o({data.executable()});
        Application application(*o.options);
        application.run();
        ResourceManager &resources = *application.resource_manager;
        // An assertion and not an expectation, since the next lines dereference the pointer. The
        // captured log is printed to show why loading failed.
        ASSERT_NE(application.boot_package, nullptr) << log.text();
        EXPECT_EQ(application.boot_package->state, ResourcePackage::FLUSHED);
        EXPECT_EQ(application.boot_package->from_bundles, bundled);
        ASSERT_EQ(application.boot_packages.size(), 1u);
        EXPECT_EQ(application.boot_packages[0], application.boot_package);
        const char *script = static_cast<const char *>(resources.find(DATA, SCRIPT));
        ASSERT_NE(script, nullptr);
        // The length is given because the resource is raw bytes with no promised terminator:
        // "print('boot')" has 13 characters, and "shared" below has 6.
        EXPECT_EQ(std::string(script, 13), "print('boot')");
        EXPECT_EQ(resources.find(PACKAGE, BOOT), nullptr) << "the package resource is let go after listing";
        if (bundled) {
            EXPECT_EQ(resources.common_packages->packages.count, 1u);
            const char *shared = static_cast<const char *>(resources.find(DATA, SHARED));
            ASSERT_NE(shared, nullptr);
            EXPECT_EQ(std::string(shared, 6), "shared");
        }
        application.shutdown();
        EXPECT_EQ(application.boot_package, nullptr);
        // Looked up after shutdown, so the log covers the whole life of the application.
        EXPECT_EQ(log.text().find("skipped: its package resource"), std::string::npos);
        // The default factory is shared by the whole process, so each pass ends by clearing it.
        set_default_game_factory(nullptr);
    }
}

} // namespace
} // namespace tarrowen::test
