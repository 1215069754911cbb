/*
 * Tests the database that finds loose resource files through the index "exploded_database.db". The
 * fixture `f` collects entries, properties and pairs, writes them as an index into the scratch
 * directory, and open() reads that back. Lookups go by type and name, then pick one variant by
 * comparing its property mask with the preferences set on the database. The chosen entry's data id
 * or stream id gives the file to open. Damaged or outdated indexes are opened under a crash
 * capture, since they end the process.
 */
#include "foundation/resource/exploded_database.h"

#include "foundation/io/file_queue.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"
#include "support/test_file_system.h"

#include <gtest/gtest.h>
#include <memory>

namespace tarrowen::test {
using namespace game_data;
namespace {

const uint64_t UNIT_ID = IdString64("unit").id();
const uint64_t TEXTURE_ID = IdString64("texture").id();
const uint64_t HERO = IdString64("units/hero").id();
const uint64_t PROP_A = IdString64("a").id();
const uint64_t PROP_B = IdString64("b").id();

// The order of the ids is kept and carries meaning: an earlier id outranks a later one.
PropertyPreferences preferences(std::initializer_list<uint64_t> ids) {
    PropertyPreferences p = {};
    for (uint64_t id : ids)
        p.ids[p.count++] = id;
    return p;
}

std::string read_all(SharedPtr<InputBuffer> buffer) {
    if (!buffer) return "<none>";
    const u64 size = buffer->size;
    InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, size);
    std::string bytes(size, '\0');
    archive.read(bytes.data(), u32(size));
    return bytes;
}

class ExplodedDatabaseTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    // Each test's database is a local and is gone by now, so a block still listed was never given
    // back.
    void TearDown() override { EXPECT_TRUE(allocator.blocks.empty()); }

    std::unique_ptr<ExplodedDatabase> open() {
        return std::make_unique<ExplodedDatabase>(dir.path.c_str(), allocator);
    }

    // One resource in three variants: no property, property A, property B; each with its own data.
    std::unique_ptr<ExplodedDatabase> open_variants() {
        f.properties = {PROP_A, PROP_B};
        // Fields are type, name, property mask, data id and stream id. Bit 0 of the mask is PROP_A
        // and bit 1 is PROP_B, following their places in the property list; stream id 0 means no
        // stream.
        f.entries = {
            {UNIT_ID, HERO, 0, 0x100, 0}, {UNIT_ID, HERO, 1, 0x101, 0x201}, {UNIT_ID, HERO, 2, 0x102, 0}};
        f.sort();
        f.write(dir);
        for (uint64_t id : {0x100, 0x101, 0x102, 0x201})
            ExplodedDatabaseFixture::write_data(dir, id, "file " + std::to_string(id));
        return open();
    }

    TestAllocator allocator;
    TempDirectory dir;
    ExplodedDatabaseFixture f;
};

// Checks the fixture's writer against bytes laid out by hand, then gives the reader those same
// bytes, so a mistake shared by writer and reader cannot hide. The file has 60 bytes: 8 for
// version and entry count, 36 for the entry, 12 for the property count and its id, 4 for the
// header value. The string lengths are explicit because the literals contain zero bytes.
TEST_F(ExplodedDatabaseTest, ReadsHandComputedLayout) {
    // Version 5: one entry, one property, the header value; no pairs.
    const std::string bytes = std::string("\x05\0\0\0\x01\0\0\0", 8) + game_data::u64_bytes(UNIT_ID) + game_data::u64_bytes(HERO) +
                              std::string("\x01\0\0\0", 4) + std::string("\x34\x12\0\0\0\0\0\x01", 8) +
                              std::string(8, '\0') + std::string("\x01\0\0\0", 4) + game_data::u64_bytes(PROP_A) +
                              std::string("\xEF\xBE\xAD\xDE", 4);
    f.version = 5;
    f.entries = {{UNIT_ID, HERO, 1, 0x0100000000001234, 0}};
    f.properties = {PROP_A};
    f.header_value = 0xDEADBEEF;
    EXPECT_EQ(f.file(), bytes);

    dir.write("exploded_database.db", bytes);
    auto db = open();
    ASSERT_EQ(db->entries.size(), 1u);
    const ExplodedEntry &e = db->entries[0];
    EXPECT_EQ(e.type.id(), UNIT_ID);
    EXPECT_EQ(e.name.id(), HERO);
    EXPECT_EQ(e.property_mask, 1u);
    // The set top byte shows that the id is read in full 64 bits.
    EXPECT_EQ(e.data_id, 0x0100000000001234u);
    EXPECT_EQ(e.stream_id, 0u);
    EXPECT_EQ(db->property_list().size(), 1u);
    EXPECT_EQ(db->header_value(), 0xDEADBEEFu);
    EXPECT_TRUE(db->pairs.empty());
    EXPECT_EQ(std::string(db->data_directory()), dir.path);
}

// The header value is read from version 5 on and the pairs from version 7 on. Without them the
// header value is 0xFFFFFFFF and no pair is found.
TEST_F(ExplodedDatabaseTest, OptionalFieldsFollowTheVersion) {
    const struct {
        uint32_t version;
        bool header, pairs;
    } cases[] = {{4, false, false}, {5, true, false}, {6, true, false}, {7, true, true}, {8, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        f.version = c.version;
        f.entries = {{UNIT_ID, HERO, 0, 1, 0}};
        f.pairs = {{7, 8}, {9, 10}};
        f.write(dir);
        auto db = open();
        EXPECT_EQ(db->entries.size(), 1u);
        EXPECT_EQ(db->header_value(), c.header ? f.header_value : 0xFFFFFFFFu);
        EXPECT_EQ(db->contains_pair(9, 10), c.pairs);
        // Pairs are ordered: {9, 10} does not answer for {10, 9}.
        EXPECT_FALSE(db->contains_pair(10, 9));
    }
}

// Version 3 lies just below the oldest one opened above. The message names 7 as the wanted
// version, although 4 to 8 are all accepted.
TEST_F(ExplodedDatabaseTest, OldVersionStopsTheEngine) {
    f.version = 3;
    f.write(dir);
    CrashCapture crash;
    crash.exit_code_of([&] { open(); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(
        crash.reports[0].message.find("compiled `exploded_database` data. The engine wants version `7`,\nbut "
                                      "found version `3`"),
        std::string::npos)
        << crash.reports[0].message;
}

TEST_F(ExplodedDatabaseTest, MissingOrEmptyIndexGivesAnEmptyDatabase) {
    {
        LogCapture log;
        // A missing index is logged and survived; lookups then simply find nothing.
        auto db = open();
        EXPECT_TRUE(db->entries.empty());
        EXPECT_NE(log.text().find("Failed to open file"), std::string::npos) << log.text();
    }
    dir.write("exploded_database.db", "");
    auto db = open();
    EXPECT_TRUE(db->entries.empty());
    EXPECT_EQ(db->header_value(), 0xFFFFFFFFu);
    EXPECT_FALSE(db->has_resource(IdString64(UNIT_ID), IdString64(HERO)));
}

// With no preferences only the variant without properties fits. With B before A, both property
// variants fit and B's wins by rank, giving 0x102; swapping the two gives 0x101.
TEST_F(ExplodedDatabaseTest, ChoosesTheVariantThatBestFitsThePreferences) {
    auto db = open_variants();
    const IdString64 unit(UNIT_ID), hero(HERO);
    const struct {
        PropertyPreferences preferences;
        uint64_t chosen;
    } cases[] = {
        {preferences({}), 0x100},
        {preferences({PROP_A}), 0x101},
        {preferences({PROP_B, PROP_A}), 0x102},
        {preferences({PROP_A, PROP_B}), 0x101},
        // Ids the index does not list are skipped.
        {preferences({IdString64("c").id(), PROP_B}), 0x102},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        db->set_property_preferences(c.preferences);
        EXPECT_EQ(db->best_entry(unit, hero).data_id, c.chosen);
        // The ids are printed in decimal here and in open_variants, so 0x101 reads back as "file
        // 257".
        EXPECT_EQ(read_all(db->open_resource(unit, hero, allocator)), "file " + std::to_string(c.chosen));
        EXPECT_TRUE(db->has_resource(unit, hero));
    }
    Array<const ExplodedEntry *> all(allocator);
    db->entries_of(unit, hero, all);
    EXPECT_EQ(all.size(), 3u);
    // Entry 1 is the variant for A; its stream id 0x201 is 513 in decimal.
    EXPECT_EQ(read_all(db->open_stream_data(*all[1], allocator)), "file 513");
    EXPECT_TRUE(db->entry_has_stream(*all[1]));
    EXPECT_FALSE(db->entry_has_stream(*all[0]));
    EXPECT_NE(db->entry_last_modified(*all[0]), 0u);
}

TEST_F(ExplodedDatabaseTest, ResourceWithoutUsableVariantOpensNothing) {
    auto db = open_variants();
    // Left: the variants with A and with B.
    db->entries.erase(db->entries.begin());
    // A variant is usable only if its property is preferred. B still finds 0x102, but with no
    // preferences the two that remain are not taken as a fallback.
    db->set_property_preferences(preferences({PROP_B}));
    const IdString64 unit(UNIT_ID), hero(HERO);
    EXPECT_EQ(db->best_entry(unit, hero).data_id, 0x102u);
    db->set_property_preferences(preferences({}));
    EXPECT_FALSE(db->has_resource(unit, hero));
    // Nothing found comes back as an entry of zeros, so callers must check it, or has_resource,
    // before trusting the ids.
    const ExplodedEntry none = db->best_entry(unit, hero);
    EXPECT_EQ(none.data_id, 0u);
    EXPECT_EQ(none.type.id(), 0u);
    LogCapture log;
    // The zero data id is still turned into a path, and it is that path's failed open which the
    // log shows.
    EXPECT_EQ(read_all(db->open_resource(unit, hero, allocator)), "<none>");
    EXPECT_NE(log.text().find("data/00/0000000000000000"), std::string::npos) << log.text();
}

TEST_F(ExplodedDatabaseTest, FindsEveryResourceAmongMany) {
    // Four types with 13 names each make 52 entries, including the largest possible type id. The
    // names are multiples of one number, so name + 1 is never present.
    for (uint64_t type : {TEXTURE_ID, UNIT_ID, uint64_t(5), ~uint64_t(0)})
        for (uint64_t name = 1; name < 40; name += 3)
            f.entries.push_back({type, name * 0x0123456789ull, 0, type ^ name, 0});
    f.sort();
    f.write(dir);
    auto db = open();
    for (const auto &e : f.entries) {
        Array<const ExplodedEntry *> found(allocator);
        db->entries_of(IdString64(e.type), IdString64(e.name), found);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->data_id, e.data_id);
        // The miss adds nothing and leaves the array as it was: size 1 is the entry from the call
        // before, which also shows that entries_of does not clear its output.
        db->entries_of(IdString64(e.type), IdString64(e.name + 1), found);
        EXPECT_EQ(found.size(), 1u);
    }
}

// Bit number is list position modulo 32. Id 1031 at position 31 gets the top bit, 1032 wraps to
// bit 0 and 1033 to bit 1, so ids 32 places apart cannot be told apart by mask.
TEST_F(ExplodedDatabaseTest, PropertyBitsWrapAtThirtyTwo) {
    for (uint64_t i = 0; i < 34; ++i)
        f.properties.push_back(1000 + i);
    f.write(dir);
    auto db = open();
    EXPECT_EQ(db->get_mask(1000), 1u);
    EXPECT_EQ(db->get_mask(1031), 0x80000000u);
    EXPECT_EQ(db->get_mask(1032), 1u);
    EXPECT_EQ(db->get_mask(1033), 2u);
    // Ids 1033 and 1001 share bit 1: the combined mask is 2, yet both keep their place in the
    // preference order.
    db->set_property_preferences(preferences({1033, 1001}));
    EXPECT_EQ(db->property_mask, 2u);
    EXPECT_EQ(db->preference_bits.size(), 2u);

    CrashCapture crash;
    // Asking for the mask of an unlisted id ends the process, while an unlisted preference is
    // skipped.
    crash.exit_code_of([&] { db->get_mask(99); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, std::string("Property not found ") + IdString64(99).to_string());
}

// The folder is the id's top byte and the file name all 16 digits, so leading zeros must stay. The
// longest result takes 24 characters and a terminator.
TEST_F(ExplodedDatabaseTest, FileNamesKeepEveryDigit) {
    const struct {
        uint64_t id;
        const char *name;
    } cases[] = {{0, "data/00/0000000000000000"},
                 {0x00ab000000000001, "data/00/00ab000000000001"},
                 {0xff00000000000000, "data/ff/ff00000000000000"},
                 {0x0123456789abcdef, "data/01/0123456789abcdef"}};
    for (const auto &c : cases) {
        char name[32];
        exploded_file_name(c.id, name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(ExplodedDatabaseTest, ReloadReadsTheIndexAgainAndKeepsPreferences) {
    auto db = open_variants();
    db->set_property_preferences(preferences({PROP_A}));
    // Drops the variant for B. Version 4 also drops the header value, so a value left over from
    // the first read would show.
    f.entries.pop_back();
    f.version = 4;
    f.write(dir);
    db->reload();
    EXPECT_EQ(db->entries.size(), 2u);
    EXPECT_EQ(db->header_value(), 0xFFFFFFFFu);
    // Had the reload reset the preferences, this would be 0x100.
    EXPECT_EQ(db->best_entry(IdString64(UNIT_ID), IdString64(HERO)).data_id, 0x101u);
}

TEST_F(ExplodedDatabaseTest, CorruptEntryCountIsFatalWithoutAHugeAllocation) {
    f.entries = {{UNIT_ID, HERO, 0, 1, 0}};
    std::string bytes = f.file();
    // Bytes 4 to 7 hold the entry count. At 36 bytes an entry, 0x7FFFFFFF entries would need about
    // 77 GB, so the count has to be checked against the file's size before memory is taken for it.
    bytes.replace(4, 4, game_data::u32_bytes(0x7FFFFFFF));
    dir.write("exploded_database.db", bytes);
    CrashCapture crash;
    crash.exit_code_of([&] { open(); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find("past the end"), std::string::npos) << crash.reports[0].message;
}

TEST_F(ExplodedDatabaseTest, StreamDescriptorOpensTheBestVariantsStreamFile) {
    auto db = open_variants();
    db->set_property_preferences(preferences({PROP_A}));
    ThreadManager threads(memory_globals::default_allocator(), "main");
    {
        FileQueue queue(threads);
        StreamDescriptor d = db->stream_descriptor(IdString64(UNIT_ID), IdString64(HERO));
        // The path comes from the stream id 0x201 of A's variant, not from its data id 0x101.
        EXPECT_STREQ(d.path, "data/00/0000000000000201");
        EXPECT_EQ(d.offset, StreamDescriptor::WHOLE_FILE);
        EXPECT_EQ(d.size, StreamDescriptor::WHOLE_FILE);
        // make_input_archive builds the archive in raw storage supplied by the caller, so no
        // destructor runs by itself. It is called by hand below, while the queue still exists.
        alignas(InputArchive) unsigned char storage[sizeof(InputArchive)];
        InputArchive *archive = reinterpret_cast<InputArchive *>(storage);
        FileQueue::make_input_archive(d, archive);
        std::string bytes(archive->size, '\0');
        archive->read(bytes.data(), u32(bytes.size()));
        EXPECT_EQ(bytes, "file 513");
        archive->~InputArchive();
    }
}

} // namespace
} // namespace tarrowen::test
