/*
 * Checks how the bundle database turns its file into a map from package to bundle records, and
 * what remains after bad input. A test builds the file with a fixture or by hand, writes it to a
 * temporary directory and loads it through a test file system. An absent file or an unknown record
 * format gives an empty database, while data that ends too early ends in a captured crash. Tests
 * that load several files use a new database for each.
 */
#include "foundation/resource/bundle_database.h"

#include "foundation/utility/log_capture.h"
#include "support/bundle_database_writer.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <gtest/gtest.h>
#include <optional>

namespace tarrowen::test {
using namespace game_data;
namespace {

const uint64_t BOOT = IdString64("boot").id();
const uint64_t LEVEL = IdString64("levels/one").id();

class BundleDatabaseTest : public testing::Test {
protected:
    // The database is destroyed by hand so that its blocks are back before the allocator is
    // checked. A block still listed here is a leak.
    void TearDown() override {
        db.reset();
        EXPECT_TRUE(allocator.blocks.empty());
    }

    // Loads the bytes as the bundle directory's database.
    void load(const std::string &bytes) {
        dir.write("bundle_database.data", bytes);
        db->load(&fs);
    }
    // Gives one "path|stream path" string per record, in list order. An unknown package and a
    // package without records both give an empty vector, so tests that care about the difference
    // call `find_package` themselves.
    std::vector<std::string> paths(uint64_t package) const {
        std::vector<std::string> out;
        if (const Array<BundleRecord> *list = db->find_package(IdString64(package)))
            for (const BundleRecord &r : *list)
                out.push_back(std::string(r.path.c_str()) + "|" + r.stream_path.c_str());
        return out;
    }

    TestAllocator allocator;
    TempDirectory dir;
    TestFileSystem fs{dir.path};
    // Optional so that `TearDown` can destroy it early. It comes after the allocator it uses, just
    // as `fs` comes after the directory whose path it takes.
    std::optional<BundleDatabase> db{std::in_place, allocator};
};

// The literals contain zero bytes, so they are passed with explicit lengths; a plain C string
// would stop at the first zero.
TEST_F(BundleDatabaseTest, ReadsHandComputedLayout) {
    // Version 4: one package with one record, and no second table behind it.
    std::string bytes = std::string("\x04\0\0\0", 4) + std::string("\x01\0\0\0", 4) + u64_bytes(BOOT) +
                        std::string("\x01\0\0\0", 4) + std::string("\x04\0\0\0", 4) +
                        std::string("\x02\0\0\0"
                                    "ab",
                                    6) +
                        std::string("\x03\0\0\0"
                                    "abs",
                                    7) +
                        "\x07" + std::string(20, '\0') + std::string("\x2a\0\0\0", 4) +
                        std::string("\xff\xff\xff\xff", 4);
    BundleDatabaseFixture f;
    f.version = 4;
    f.packages = {{BOOT, {{"ab", "abs", 7, 42, 0xFFFFFFFF}}}};
    std::string written = f.file();
    // The fixture writes the same bytes, except for the skipped ones it fills.
    ASSERT_EQ(written.size(), bytes.size());
    // The header, key, record count, format, both strings and the flag add up to 4+4+8+4+4+6+7+1 =
    // 38 bytes. The 20 skipped bytes end at 58, where the two 4-byte values follow.
    EXPECT_EQ(written.substr(0, 38), bytes.substr(0, 38));
    EXPECT_EQ(written.substr(58), bytes.substr(58));

    load(bytes);
    const Array<BundleRecord> *list = db->find_package(IdString64(BOOT));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    const BundleRecord &r = (*list)[0];
    EXPECT_STREQ(r.path.c_str(), "ab");
    EXPECT_STREQ(r.stream_path.c_str(), "abs");
    EXPECT_EQ(r.flag, 7);
    EXPECT_EQ(r.value_a, 42u);
    EXPECT_EQ(r.value_b, 0xFFFFFFFFu);
    EXPECT_EQ(db->second.count, 0u);
}

TEST_F(BundleDatabaseTest, SecondTableFromVersionFive) {
    for (uint32_t version : {4u, 5u, 6u}) {
        SCOPED_TRACE(version);
        BundleDatabaseFixture f;
        f.version = version;
        f.packages = {{BOOT, {{"boot_a", "boot_a.stream"}}}};
        f.second = {{1, 10}, {2, 20}, {1, 11}};
        // A version 4 file ends after the package table: these bytes are not read.
        std::string bytes = f.file();
        // One well-formed count, key and value. A reader that ignored the version would end up
        // with one entry instead of none.
        if (version < 5) bytes += u32_bytes(1) + u64_bytes(1) + u64_bytes(10);
        BundleDatabase fresh(allocator);
        dir.write("bundle_database.data", bytes);
        fresh.load(&fs);
        EXPECT_NE(fresh.find_package(IdString64(BOOT)), nullptr);
        if (version < 5) {
            EXPECT_EQ(fresh.second.count, 0u);
            continue;
        }
        // Three entries were written, but key 1 occurs twice, so two remain.
        ASSERT_EQ(fresh.second.count, 2u);
        EXPECT_EQ(fresh.second.buckets, 26u);
        // A repeated key takes the later value.
        EXPECT_EQ(fresh.second.entries[fresh.second.find(1)].value, 11u);
        EXPECT_EQ(fresh.second.entries[fresh.second.find(2)].value, 20u);
    }
}

TEST_F(BundleDatabaseTest, PackagesKeepTheirRecordsInFileOrder) {
    BundleDatabaseFixture f;
    // The record with two empty strings is valid and must keep its place in the list as "|".
    f.packages = {{BOOT, {{"b1", "b1.s", 1, 2, 3}, {"", ""}}},
                  {LEVEL, {{"l1", "l1.s"}}},
                  {LEVEL, {{"l2", "l2.s"}, {"l3", "l3.s"}}}};
    load(f.file());
    EXPECT_EQ(paths(BOOT), (std::vector<std::string>{"b1|b1.s", "|"}));
    // A key that comes again replaces the earlier list.
    EXPECT_EQ(paths(LEVEL), (std::vector<std::string>{"l2|l2.s", "l3|l3.s"}));
    EXPECT_EQ(db->find_package(IdString64("missing")), nullptr);
    EXPECT_EQ(db->packages.buckets, 26u);
}

// The expected numbers agree with 1.37 times the package count, rounded down and no lower than 26:
// 20 gives 27.4 and so 27, 100 gives 137, and 18 would give 24 but stays at 26.
TEST_F(BundleDatabaseTest, BucketCountFollowsThePackageCount) {
    const struct {
        uint32_t packages, buckets;
    } cases[] = {{0, 26}, {18, 26}, {19, 26}, {20, 27}, {100, 137}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packages);
        BundleDatabaseFixture f;
        // The keys must differ, since a repeated key would replace a package and lower the count.
        // They differ only in their upper 32 bits.
        for (uint32_t i = 0; i < c.packages; ++i)
            f.packages.push_back({uint64_t(i + 1) << 32, {}});
        BundleDatabase fresh(allocator);
        dir.write("bundle_database.data", f.file());
        fresh.load(&fs);
        EXPECT_EQ(fresh.packages.buckets, c.buckets);
        EXPECT_EQ(fresh.packages.count, c.packages);
    }
}

TEST_F(BundleDatabaseTest, MissingFileLeavesItEmpty) {
    // An absent file is not fatal: the load still stores the file system and lookups simply find
    // nothing.
    db->load(&fs);
    EXPECT_EQ(db->file_system, &fs);
    EXPECT_EQ(db->packages.count, 0u);
    EXPECT_EQ(db->find_package(IdString64(BOOT)), nullptr);
}

TEST_F(BundleDatabaseTest, UnknownRecordFormatLeavesItEmpty) {
    BundleDatabaseFixture f;
    f.packages = {{BOOT, {{"boot", "boot.s"}}}, {LEVEL, {{"l1", "l1.s"}, {"l2", "l2.s"}}}};
    // The bad format sits in the very last record, so the valid packages before it show that one
    // such record discards the whole load, not just its own package.
    f.packages[1].records[1].tag = 3;
    // Has to exist before the load to catch the message.
    LogCapture log;
    load(f.file());
    EXPECT_EQ(db->packages.count, 0u);
    EXPECT_EQ(db->find_package(IdString64(BOOT)), nullptr);
    EXPECT_NE(log.text().find("Unsupported bundle record format 3 in `bundle_database.data`"),
              std::string::npos)
        << log.text();
}

TEST_F(BundleDatabaseTest, TruncatedOrOverstatedDataIsFatal) {
    BundleDatabaseFixture f;
    f.packages = {{BOOT, {{"boot", "boot.s"}}}};
    const std::string whole = f.file();
    // A package count far beyond the bytes must not size a map for it first.
    std::string overstated = whole;
    // The package count follows the 4-byte version.
    overstated.replace(4, 4, u32_bytes(0xFFFFFFFF));
    for (const std::string &bytes : {whole.substr(0, whole.size() - 3), overstated}) {
        // Created anew for each input, so exactly one report is expected each time.
        CrashCapture crash;
        BundleDatabase fresh(allocator);
        dir.write("bundle_database.data", bytes);
        crash.exit_code_of([&] { fresh.load(&fs); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_NE(crash.reports[0].message.find("past the end"), std::string::npos)
            << crash.reports[0].message;
    }
}

} // namespace
} // namespace tarrowen::test
