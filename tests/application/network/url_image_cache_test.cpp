/*
 * Exercises the on-disk image cache against a temporary folder and a fake clock counted in hours.
 * Some tests write a database image and key-named files by hand and then load them, others store
 * images through one cache and inspect the folder. The database is read and written as raw
 * little-endian bytes, so its layout is pinned down exactly. Caches collect in the fixture, which
 * destroys them after each test while the folder still exists.
 */
#include "application/application/save_system.h"
#include "application/network/url_loader/url_image_cache.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "url_loader_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// 500000 is 0x0007A120, which the save test expects byte by byte as 20 A1 07 00. It lives at
// namespace scope so that the clock lambda needs no capture.
u32 fake_now = 500000;

struct StoredEntry {
    u64 key, version;
    u32 time;
};

// A database image: the version, then (from version 2) the stated count and the entries.
std::string database(u32 version, const std::vector<StoredEntry> &entries, long stated = -1) {
    std::string out(reinterpret_cast<const char *>(&version), 4);
    if (version < 2) return out;
    // A negative count means the true one. The parameter is a long so that 0xFFFFFFFF stays
    // positive where long has 64 bits.
    const u32 n = stated < 0 ? u32(entries.size()) : u32(stated);
    out.append(reinterpret_cast<const char *>(&n), 4);
    for (const StoredEntry &e : entries) {
        // Fields go in one by one to make 8 + 8 + 4 = 20 bytes an entry; copying the struct would
        // add its padding.
        out.append(reinterpret_cast<const char *>(&e.key), 8);
        out.append(reinterpret_cast<const char *>(&e.version), 8);
        out.append(reinterpret_cast<const char *>(&e.time), 4);
    }
    return out;
}

bool is_directory(const std::string &path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

class URLImageCacheTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void TearDown() override {
        for (URLImageCache *c : made)
            url_image_cache::destroy(memory_globals::default_allocator(), c);
    }

    // A cache over the temp folder on the fake clock, not loaded yet.
    URLImageCache &cache() {
        URLImageCache *c = url_image_cache::create(memory_globals::default_allocator(), dir.path.c_str());
        c->now_hours = [] { return fake_now; };
        made.push_back(c);
        return *c;
    }
    URLImageCache &loaded_cache() {
        URLImageCache &c = cache();
        url_image_cache::load(c);
        return c;
    }

    void store(URLImageCache &c, u64 key, u64 version, const std::string &bytes) {
        url_image_cache::store(c, reinterpret_cast<const u8 *>(bytes.data()), u32(bytes.size()), key,
                               version);
    }
    // The looked up bytes, or "miss".
    std::string lookup(URLImageCache &c, u64 key, u64 version) {
        Array<u8> out(memory_globals::default_allocator());
        if (!url_image_cache::lookup(c, key, version, out)) return "miss";
        return std::string(reinterpret_cast<const char *>(out.data()), out.size());
    }

    TempDirectory dir;
    SharedLog log;
    std::vector<URLImageCache *> made;
};

TEST_F(URLImageCacheTest, LoadDropsEntriesOlderThanThirtyDaysWithTheirFiles) {
    // Thirty days are 720 hours: an age of 721 is dropped and 720 is kept. The third entry lies 5
    // hours ahead of the clock, where an unsigned age would wrap to a huge number, and must be
    // kept.
    const std::string db =
        database(2, {{1, 10, fake_now - 721}, {2, 20, fake_now - 720}, {3, 30, fake_now + 5}});
    dir.write("cache_database.dat", db);
    for (u64 key : {1, 2, 3})
        dir.write(file_name(key), "image " + std::to_string(key));

    URLImageCache &c = loaded_cache();
    EXPECT_EQ(c.entries.count, 2u);
    EXPECT_EQ(dir.read(file_name(1)), "") << "the expired image is deleted";
    EXPECT_EQ(lookup(c, 1, 10), "miss");
    EXPECT_EQ(lookup(c, 2, 20), "image 2");
    EXPECT_EQ(lookup(c, 3, 30), "image 3");
    EXPECT_EQ(dir.read("cache_database.dat"), db) << "loading does not rewrite the database";
}

TEST_F(URLImageCacheTest, AnotherVersionMissesAndTheNextStoreReplacesEntryAndFile) {
    URLImageCache &c = loaded_cache();
    store(c, 7, 1, "first");
    EXPECT_EQ(lookup(c, 7, 2), "miss");
    store(c, 7, 2, "second");
    EXPECT_EQ(lookup(c, 7, 1), "miss");
    EXPECT_EQ(lookup(c, 7, 2), "second");
    // File names come from the key alone, so the second version overwrites the first and leaves no
    // stray file.
    EXPECT_EQ(dir.read(file_name(7)), "second");
    EXPECT_EQ(c.entries.count, 1u);
}

TEST_F(URLImageCacheTest, ADeletedImageFileDropsItsEntry) {
    URLImageCache &c = loaded_cache();
    // The file name is the key as 16 lowercase hex digits.
    store(c, 0xABCDEF0123456789ull, 1, "picture");
    ASSERT_EQ(dir.read("abcdef0123456789"), "picture");
    unlink(dir.file("abcdef0123456789").c_str());
    // The lookup itself finds the file gone and removes the entry, so the count falls to 0.
    EXPECT_EQ(lookup(c, 0xABCDEF0123456789ull, 1), "miss");
    EXPECT_EQ(c.entries.count, 0u);
}

TEST_F(URLImageCacheTest, SaveWritesTheDatabaseThatTheNextRunReads) {
    URLImageCache &c = loaded_cache();
    store(c, 0x1122334455667788ull, 0x99, "bytes");
    url_image_cache::save(c);
    // Version 2, count 1, then key, version and hour with the lowest byte first: 4 + 4 + 8 + 8 + 4
    // = 28. The length is given because the text holds zero bytes.
    const std::string expected("\x02\0\0\0\x01\0\0\0"
                               "\x88\x77\x66\x55\x44\x33\x22\x11"
                               "\x99\0\0\0\0\0\0\0"
                               "\x20\xa1\x07\0",
                               28);
    EXPECT_EQ(dir.read("cache_database.dat"), expected);

    URLImageCache &next = loaded_cache();
    EXPECT_EQ(lookup(next, 0x1122334455667788ull, 0x99), "bytes");
}

TEST_F(URLImageCacheTest, AVersionOneDatabaseGivesAnEmptyCacheWhoseSavesWriteOnlyTheVersion) {
    // Bytes of a valid version 2 database follow the old version number, and none of them may be
    // read as entries.
    dir.write("cache_database.dat", database(1, {}) + database(2, {{1, 1, fake_now}}));
    URLImageCache &c = loaded_cache();
    EXPECT_EQ(c.version, 1u);
    EXPECT_EQ(c.entries.count, 0u);
    store(c, 5, 5, "kept in memory");
    EXPECT_EQ(lookup(c, 5, 5), "kept in memory");
    url_image_cache::save(c);
    EXPECT_EQ(dir.read("cache_database.dat"), std::string("\x01\0\0\0", 4));
}

TEST_F(URLImageCacheTest, AStatedCountBeyondTheBytesReadsOnlyTheWholeEntries) {
    // Two entries take 40 bytes and the 7 bytes of "partial" cannot fill a third, so 2 is the
    // count that matters, whatever is stated.
    dir.write("cache_database.dat",
              database(2, {{1, 1, fake_now}, {2, 2, fake_now}}, 0xFFFFFFFF) + "partial");
    dir.write(file_name(2), "two");
    URLImageCache &c = loaded_cache();
    EXPECT_EQ(c.entries.count, 2u);
    EXPECT_EQ(lookup(c, 2, 2), "two");
    EXPECT_TRUE(log.contains("states 4294967295 entries but holds 2"));
}

TEST_F(URLImageCacheTest, NothingIsReadOrWrittenBeforeALoad) {
    dir.write("cache_database.dat", database(2, {{1, 1, fake_now}}));
    dir.write(file_name(1), "one");
    URLImageCache &c = cache();
    EXPECT_EQ(lookup(c, 1, 1), "miss");
    store(c, 2, 2, "two");
    EXPECT_EQ(dir.read(file_name(2)), "");
}

TEST_F(URLImageCacheTest, CreationMakesTheFolderWithItsParents) {
    const std::string folder = dir.file("a/b/image_cache");
    URLImageCache *c = url_image_cache::create(memory_globals::default_allocator(), folder.c_str());
    made.push_back(c);
    EXPECT_TRUE(is_directory(folder));
}

TEST_F(URLImageCacheTest, TheCacheLivesBelowTheSaveFolderAndNeedsASaveSystem) {
    // Without a folder argument the location comes from the save system, and none exists yet.
    EXPECT_EQ(url_image_cache::create(memory_globals::default_allocator()), nullptr);

    ThreadManager threads(memory_globals::default_allocator(), "main");
    SaveSystem *saves = create_save_system(threads, dir.file("saves").c_str());
    URLImageCache *c = url_image_cache::create(memory_globals::default_allocator());
    ASSERT_NE(c, nullptr);
    made.push_back(c);
    EXPECT_TRUE(is_directory(dir.file("saves/image_cache")));
    url_image_cache::load(*c);
    store(*c, 1, 1, "one");
    EXPECT_EQ(dir.read("saves/image_cache/" + file_name(1)), "one");
    destroy_save_system(saves);
}

} // namespace
