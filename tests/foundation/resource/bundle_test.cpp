/*
 * Checks how a bundle is read: its table of entries, the choice among a resource's variants, and
 * the forward-only walk through the records. Tests describe a bundle with a fixture or lay out its
 * bytes, write it to a scratch file, and let `read_contents` sort the table into three lists
 * before they look up resources. `find_resource` moves one shared data archive forward, so the
 * order of lookups matters. An absent file gives empty results, while malformed data ends the
 * process.
 */
#include "foundation/io/file_queue_fixture.h"
#include "foundation/resource/bundle.h"
#include "support/bundle_writer.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <memory>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

constexpr uint64_t UNIT = 0x1001, TEXTURE = 0x2002, PACKAGE = 0x3003;
constexpr uint64_t A = 0xA0A0, B = 0xB0B0, C = 0xC0C0;

std::string read_all(InputArchive &archive) {
    std::string s(archive.size, '\0');
    archive.read(s.data(), u32(s.size()));
    return s;
}
// Takes the temporary that `find_resource` returns, so a lookup can be read in a single
// expression.
std::string read_all(BundleResource &&r) {
    return read_all(r.archive);
}

// The order is the ranking, with the first id preferred most: {B, A} gives ids[0] = B, ids[1] = A
// and a count of 2. An empty list leaves the count at 0.
PropertyPreferences preferences(std::initializer_list<u64> ids) {
    PropertyPreferences p = {};
    for (u64 id : ids)
        p.ids[p.count++] = id;
    return p;
}

// Bundles written into the scratch directory and read through the file queue, as the loader does.
class BundleTest : public FileQueueTest {
protected:
    // Every call overwrites the same file and fills the fixture's lists, so a test that compares
    // the lists after several opens has to empty them in between.
    std::unique_ptr<Bundle> open(const std::string &file_bytes) {
        dir.write("b.bundle", file_bytes);
        auto bundle = std::make_unique<Bundle>(&fs, "b.bundle", "b.stream", 42);
        bundle->read_contents(resources, commons, withheld);
        return bundle;
    }
    std::unique_ptr<Bundle> open(const BundleFixture &f) { return open(f.file()); }

    std::vector<uint64_t> names(const Array<ResourceId> &ids) {
        std::vector<uint64_t> out;
        for (const ResourceId &r : ids)
            out.push_back(r.name.id());
        return out;
    }
    bool is_withheld(uint64_t type, uint64_t name) {
        return withheld.find(ResourceId{IdString64(type), IdString64(name)}) != HASH_MAP_END;
    }

    // Declared before the containers that allocate from it, so it outlives them.
    TestAllocator lists;
    Array<ResourceId> resources{lists}, commons{lists};
    HashSet<ResourceId, ResourceIdHash> withheld{lists};
};

TEST_F(BundleTest, TableEntriesGrowWithTheVersionAndSortByMode) {
    struct Case {
        uint32_t version;
        uint32_t entry_size;
    };
    for (Case c : {Case{0xF0000004, 16}, Case{0xF0000005, 20}, Case{0xF0000006, 24}, Case{0xF0000010, 24}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        BundleFixture f;
        f.version = c.version;
        // The third number is the mode. 0 and 7 go to the ordinary resources, 3 to the common
        // ones, and 1 and 2 are withheld. The oldest version here has no mode field, so all five
        // entries count as ordinary.
        f.entries = {{UNIT, 1, 0}, {UNIT, 2, 1}, {TEXTURE, 3, 2}, {PACKAGE, 4, 3}, {UNIT, 5, 7}};
        f.records = {{UNIT, 1, 0, {{0, "one"}}}};
        resources.clear();
        commons.clear();
        withheld = HashSet<ResourceId, ResourceIdHash>(lists);
        auto bundle = open(f);

        EXPECT_EQ(bundle->resource_count, 5u);
        // The entry count takes 4 bytes and the 32 property slots 8 each, so five entries of 16
        // bytes end at 4 + 256 + 80 = 340, and five of 24 bytes at 380.
        EXPECT_EQ(bundle->data_archive->position, 4u + 32 * 8 + 5 * c.entry_size)
            << "stands at the first record";
        if (c.version < 0xF0000005) {
            EXPECT_EQ(names(resources), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
            EXPECT_TRUE(commons.empty());
            EXPECT_EQ(withheld.count, 0u);
        } else {
            EXPECT_EQ(names(resources), (std::vector<uint64_t>{1, 5}));
            EXPECT_EQ(names(commons), (std::vector<uint64_t>{4}));
            EXPECT_EQ(commons[0].type.id(), PACKAGE);
            EXPECT_EQ(withheld.count, 2u);
            EXPECT_TRUE(is_withheld(UNIT, 2));
            EXPECT_TRUE(is_withheld(TEXTURE, 3));
        }
        BundleResource r = bundle->find_resource(IdString64(UNIT), IdString64(1));
        EXPECT_EQ(r.empty, 0);
        EXPECT_EQ(read_all(r.archive), "one");
    }
}

TEST_F(BundleTest, ReadsAHandLaidOutBundle) {
    // Version 0xF0000004, one raw segment holding: one entry, property slot 0, the entry, its record.
    std::string content = u32_bytes(1) + u64_bytes(0x1111) + std::string(31 * 8, '\0');
    content += u64_bytes(0xAA) + u64_bytes(0xBB);
    // The record repeats type and name, then gives one variant and a stream offset of 100. The
    // variant on the next line has no property flags, 3 bytes of data and a stream size of 9.
    content += u64_bytes(0xAA) + u64_bytes(0xBB) + u32_bytes(1) + u32_bytes(100);
    content += u32_bytes(0) + u32_bytes(3) + u32_bytes(9) + "abc";
    const size_t length = content.size();
    // The length is taken before padding and comes to 315. The raw segment is still a full 65536
    // bytes, so the stated length is what separates content from padding.
    content.resize(65536, '\0');
    const std::string file =
        std::string("\x04\x00\x00\xF0", 4) + u64_bytes(length) + u32_bytes(65536) + content;

    auto bundle = open(file);
    // The 31 zero slots are left out of the property list.
    ASSERT_EQ(bundle->properties.size(), 1u);
    EXPECT_EQ(bundle->properties[0], 0x1111u);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type.id(), 0xAAu);
    EXPECT_EQ(resources[0].name.id(), 0xBBu);
    BundleResource r = bundle->find_resource(IdString64(0xAA), IdString64(0xBB));
    // The variant is the first of its record, so its stream data starts at the record's own
    // offset.
    EXPECT_EQ(r.stream_offset, 100u);
    EXPECT_EQ(r.stream_size, 9u);
    EXPECT_EQ(read_all(r.archive), "abc");
}

TEST_F(BundleTest, ChoosesTheVariantThatBestFitsThePreferences) {
    // Property slots [A, 0, B, C]: A has index 0, B index 1 and C index 2.
    constexpr uint32_t HAS_A = 1, HAS_B = 2, HAS_C = 4;
    using V = std::vector<BundleFixture::Variant>;
    // Stream data of the variants lies back to back from the record's offset, here 1000. With
    // sizes 10, 20 and 30, "a" starts at 1000, "b" at 1010 and "none" at 1030.
    const V a_b_none = {{HAS_A, "a", 10}, {HAS_B, "b", 20}, {0, "none", 30}};
    struct Case {
        const char *what;
        V variants;
        PropertyPreferences preferences;
        std::string chosen;
        uint32_t stream_offset, stream_size;
    };
    // A variant qualifies when all its properties are among the preferences, so the plain one fits
    // every time but loses to a match. In the last case B is preferred, yet C is not, which rules
    // out "bc".
    const Case cases[] = {
        {"the most preferred property wins", a_b_none, preferences({B, A}), "b", 1010, 20},
        {"a property outside the preferences excludes", a_b_none, preferences({A}), "a", 1000, 10},
        {"no preferences take the plain variant", a_b_none, preferences({}), "none", 1030, 30},
        {"ids the bundle lacks are skipped", a_b_none, preferences({0xD0D0, A}), "a", 1000, 10},
        {"more preferred properties score higher",
         {{HAS_B, "b", 1}, {HAS_A | HAS_B, "ab", 2}},
         preferences({B, A}),
         "ab",
         1001,
         2},
        {"the first of equals wins",
         {{HAS_A, "first", 1}, {HAS_A, "second", 2}},
         preferences({A}),
         "first",
         1000,
         1},
        {"nothing fits", {{HAS_B | HAS_C, "bc", 5}}, preferences({B}), "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BundleFixture f;
        f.property_slots = {A, 0, B, C};
        f.entries = {{UNIT, 1}};
        f.records = {{UNIT, 1, 1000, c.variants}, {UNIT, 2, 0, {{0, "next"}}}};
        auto bundle = open(f);
        bundle->set_property_preferences(c.preferences);
        BundleResource r = bundle->find_resource(IdString64(UNIT), IdString64(1));
        // Holds for the last case too: when no variant fits, the resource is not marked empty but
        // has no data and zero stream values.
        EXPECT_EQ(r.empty, 0);
        EXPECT_EQ(read_all(r.archive), c.chosen);
        EXPECT_EQ(r.stream_offset, c.stream_offset);
        EXPECT_EQ(r.stream_size, c.stream_size);
        // The data archive moved past every variant.
        EXPECT_EQ(read_all(bundle->find_resource(IdString64(UNIT), IdString64(2))), "next");
    }
}

TEST_F(BundleTest, RecordsAreFoundByReadingForward) {
    BundleFixture f;
    f.entries = {{UNIT, 1}, {UNIT, 2}, {TEXTURE, 3}};
    // Fills more than two 65536-byte segments, so both skipping and reading have to cross segment
    // borders.
    const std::string big = noise(150000);
    f.records = {{UNIT, 1, 0, {}}, {UNIT, 2, 0, {{0, big}, {1, "unused"}}}, {TEXTURE, 3, 0, {{0, "third"}}}};

    // Asking first for the third record skips the others by their variant sizes.
    auto bundle = open(f);
    EXPECT_EQ(read_all(bundle->find_resource(IdString64(TEXTURE), IdString64(3))), "third");
    // The archive does not go back: the search for an earlier record runs on to the end and
    // reports an empty resource.
    EXPECT_EQ(bundle->find_resource(IdString64(UNIT), IdString64(1)).empty, 1) << "the stream has ended";

    // Opened again, in table order: an empty record, then the next one reads correctly.
    bundle->close();
    // Reading the contents again after `close` starts from the beginning of the file, which makes
    // the earlier records reachable once more.
    bundle->read_contents(resources, commons, withheld);
    EXPECT_EQ(bundle->properties.size(), 0u);
    BundleResource none = bundle->find_resource(IdString64(UNIT), IdString64(1));
    // A record without variants is marked empty, just like one that was not found.
    EXPECT_EQ(none.empty, 1);
    EXPECT_EQ(none.stream_size, 0u);
    BundleResource second = bundle->find_resource(IdString64(UNIT), IdString64(2));
    EXPECT_EQ(read_all(second.archive), big);
    // The previous lookup chose the first variant, so the bytes of "unused" must have been skipped
    // for this record to be found.
    EXPECT_EQ(read_all(bundle->find_resource(IdString64(TEXTURE), IdString64(3))), "third");
}

TEST_F(BundleTest, ABundleThatCannotBeOpenedLoadsNothing) {
    Bundle bundle(&fs, "missing.bundle", "missing.stream", 1);
    bundle.read_contents(resources, commons, withheld);
    EXPECT_TRUE(resources.empty());
    EXPECT_EQ(bundle.file_archive, nullptr);
    // Lookups remain allowed after a failed open and report an empty resource.
    EXPECT_EQ(bundle.find_resource(IdString64(UNIT), IdString64(1)).empty, 1);
}

TEST_F(BundleTest, MalformedBundlesEndTheProcess) {
    BundleFixture f;
    // No table entry is added, because a lookup searches the records and not the table.
    f.records = {{UNIT, 1, 0, {{0, "x"}}}};
    std::string content = f.content();
    // The variant claims more data than the stream holds.
    const size_t size_field = content.size() - 1 - 8;
    // So close to the 32-bit limit that adding a position could wrap: 0xFFFFFFF0 + 0x20 is 0x10 in
    // 32 bits. The bounds check must catch it all the same.
    content.replace(size_field, 4, u32_bytes(0xFFFFFFF0));

    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] {
        auto bundle = open(u32_bytes(f.version) + compressed_stream(content));
        bundle->find_resource(IdString64(UNIT), IdString64(1));
    }),
              EXIT_CODE_CRASH);
    EXPECT_NE(crash.reports.at(0).message.find("run past the end of the bundle"), std::string::npos);

    // One character over the limit of 63. The constructor itself ends the process, so no file of
    // that name is needed.
    const std::string long_path(64, 'p');
    EXPECT_EQ(crash.exit_code_of([&] { Bundle bundle(&fs, long_path.c_str(), "s", 1); }), EXIT_CODE_CRASH);
    EXPECT_NE(crash.reports.at(1).message.find("is longer than 63 characters"), std::string::npos);
}

} // namespace
