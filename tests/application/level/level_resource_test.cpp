/*
 * Tests how a level's data block is loaded, read in place and refused when it is damaged. A writer
 * builds the bytes, an archive hands them to the loader, and the accessors are then checked on the
 * resulting block. One level with every section filled serves as the sound example, and the damage
 * cases each spoil one thing in it. Sound blocks come from an allocator that must be empty after
 * they are destroyed. Refused ones use another allocator, run under a crash capture and must leave
 * nothing allocated.
 */
#include "application/level/level_resource.h"

#include "application/unit/unit_resource.h"
#include "application/world/brush_set_blob.h"
#include "game_data/brush_set_writer.h"
#include "game_data/flow_writer.h"
#include "game_data/level_writer.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/crash_capture.h"
#include "support/navigation_block_writer.h"
#include "support/test_allocator.h"

#include <functional>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::HasSubstr;

namespace {

const IdString64 LEVEL_NAME("levels/test");

// A Flow of three plain nodes, for bindings and trigger actors to name.
std::vector<u8> three_node_flow() {
    // With three nodes the highest valid index is 2, which is the node that the trigger actor and
    // the binding of the full level name.
    FlowWriter f;
    f.nodes = {{}, {}, {}};
    return f.build();
}

// Every section present and sound.
LevelWriter full_level() {
    // The damage cases find their targets by offsets into the written form of this level. Changing
    // the number or size of entries here can therefore move what those cases overwrite, or make a
    // bad index valid.
    LevelWriter w;
    LevelWriter::Unit u;
    u.id = 7;
    u.resource = 0x1234;
    u.node_overrides = {{}};
    u.object_sets = {IdString32("a").id()};
    u.script_data = ScriptDataWriter().string({1}, "ab").write();
    // Two units, so that unit 1 is the last valid index and a background count of 3 is too many.
    w.units = {u, u};
    w.background = 1;
    w.flow = three_node_flow();
    w.trigger_actors = {{}};
    w.trigger_actors[0].node = 2;
    // Unit 1 is bound to node 2, the last valid index of each.
    w.bindings = {{1, 2, 0}};
    w.effects = {{}};
    w.splines = {{{1, 2, 3}, {4, 5, 6}}};
    // Three points and a single triangle over 0, 1 and 2, so index 3 is the first that names no
    // point.
    w.volumes = {{{{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}}, 3}};
    w.object_set_names = {"a", "b"};
    w.nested = {{5, "levels/inner", {}}};
    w.light_overrides = {{1, 2, {}}};
    w.material_overrides = {{0, {{1, 2}, {3, 4}}}};
    w.has_nested_overrides = true;
    // Two entries with the same path but values of 12 and 16 bytes, so the chain has a link to
    // follow and the entries are not all of one size.
    w.nested_overrides = {{2, {5, 7}, std::vector<u8>(12)}, {3, {5, 7}, std::vector<u8>(16)}};
    w.script_data = ScriptDataWriter().string({9}, "hello").write();
    BrushSetWriter scatter;
    scatter.brushes = {{brush_settings(0x99, 10, 20), {{{1, 2, 3}, 0}, {{4, 5, 6}, 1}}}};
    w.scatter = scatter.write();
    return w;
}

struct LevelResourceTest : testing::Test {
    // The returned block belongs to the allocator of the fixture and has to go through destroy.
    void *load(const LevelWriter &w) {
        ArchiveOver in(a, w.write());
        return level_resource::load(nullptr, &LEVEL_NAME, in.archive, a, nullptr);
    }
    // Expects the allocator to be empty afterwards, so a test may have only one block loaded when
    // it calls this.
    void destroy(void *block) {
        level_resource::destroy(nullptr, block, a, nullptr);
        EXPECT_TRUE(a.blocks.empty());
    }
    // Loads a block that must be refused; returns the report's message.
    static std::string refused(const std::vector<u8> &bytes) {
        CrashCapture crash;
        // Separate from the fixture's allocator, so that the count of live blocks covers this one
        // load and nothing else.
        BoundedAllocator left_behind;
        crash.exit_code_of([&] {
            ArchiveOver in(left_behind, bytes);
            level_resource::load(nullptr, &LEVEL_NAME, in.archive, left_behind, nullptr);
        });
        EXPECT_EQ(left_behind.live, 0u) << "the load frees what it made before it stops";
        // When the load was not refused there is no report, and the empty message then fails the
        // caller's comparison.
        return crash.reports.empty() ? std::string() : crash.reports[0].message;
    }

    TestAllocator a;
};

TEST_F(LevelResourceTest, AnEmptyLevelGetsAnEmptyPrototypeAndNoVolumeArray) {
    void *block = load(LevelWriter());
    const LevelHeader &h = level_resource::header(block);
    ASSERT_NE(h.prototype, nullptr);
    EXPECT_EQ(h.prototype->name, IdString64("prototype"));
    EXPECT_TRUE(h.prototype->meshes.empty());
    EXPECT_EQ(h.volume_resources, nullptr);
    destroy(block);
}

// The first volume unit is stored and the second has no bytes. The second must still become a
// resource with the volume name and a default material of 0, not a null entry.
TEST_F(LevelResourceTest, StoredUnitsAreReadAndNamedAndASizeZeroVolumeIsEmpty) {
    UnitWriter unit;
    unit.default_material = 0x55;
    LevelWriter w;
    w.prototype = unit.write();
    w.volume_units = {unit.write(), {}};
    void *block = load(w);
    const LevelHeader &h = level_resource::header(block);
    EXPECT_EQ(h.prototype->name, IdString64("prototype"));
    EXPECT_EQ(h.prototype->default_material, 0x55u);
    ASSERT_NE(h.volume_resources, nullptr);
    EXPECT_EQ(h.volume_resources[0]->name, IdString64("volume"));
    EXPECT_EQ(h.volume_resources[0]->default_material, 0x55u);
    EXPECT_EQ(h.volume_resources[1]->name, IdString64("volume"));
    EXPECT_EQ(h.volume_resources[1]->default_material, 0u);
    destroy(block);
}

TEST_F(LevelResourceTest, EverySoundSectionIsAcceptedAndReadInPlace) {
    void *block = load(full_level());
    // Index 1 is the second unit, which carries the same id 7 as the first.
    EXPECT_EQ(level_resource::unit_record(block, 1)->unit_id, 7u);
    EXPECT_EQ(level_resource::unit_object_set_count(block, 0), 1u);
    EXPECT_EQ(level_resource::unit_object_sets(block, 0)[0], IdString32("a").id());
    EXPECT_EQ(level_resource::effect_object_set_count(block, 0), 0u);
    // The name of a nested level directly follows its 64-byte record and ends with a zero byte.
    EXPECT_STREQ(reinterpret_cast<const char *>(level_resource::nested_level_record(block, 0) + 64),
                 "levels/inner");
    const void *scatter = level_resource::at<u8>(block, level_resource::header(block).scatter);
    EXPECT_EQ(brush_set_blob::settings(scatter, 0).unit, 0x99u);
    EXPECT_EQ(brush_set_blob::placement(scatter, 0, 1).position.y, 5.0f);
    destroy(block);
}

// An entry that cannot be stored must still move the cursor over its whole value, or every entry
// after it would be read from the wrong place. Five entries are written and unpacked one by one;
// the second and third lead nowhere.
TEST_F(LevelResourceTest, ScriptDataEntriesAdvanceOverEveryFieldTheyHold) {
    DynamicData store(a);
    const u32 none = DynamicDataStore::NONE;
    store.set_value(0, 1, DynamicDataStore::TABLE, 4, &none); // key 1: a table
    store.set_value(0, 2, 2, 4, &none);                       // key 2: a number
    ScriptDataWriter s;
    s.empty_path()
        .string({3, 4}, "skipped") // through a missing key: consumed whole
        .boolean({2, 4}, true)     // through a value that is no table
        .string({1, 5}, "abcde")   // into the table
        .number({6}, 1.5f);        // read from the right place after them
    const std::vector<u8> bytes = s.write();
    // The first word is the number of entries and is stepped over here.
    const u8 *cursor = bytes.data() + 4;
    level_resource::unpack_dynamic_data(cursor, &store);
    // An entry with an empty path is just its path length of 0, so it takes 4 bytes, from 4 to 8.
    EXPECT_EQ(cursor, bytes.data() + 8);
    for (int i = 0; i < 2; ++i)
        level_resource::unpack_dynamic_data(cursor, &store);
    const u8 *string_entry = cursor;
    level_resource::unpack_dynamic_data(cursor, &store);
    // In order these are the path length, two keys, the type, the string length and the
    // characters, where 5 bytes are rounded up to 8: 28 in all.
    EXPECT_EQ(cursor - string_entry, 4 + 8 + 4 + 4 + 8) << "a 5-byte string takes 8";
    level_resource::unpack_dynamic_data(cursor, &store);
    EXPECT_EQ(cursor, bytes.data() + bytes.size());

    // An offset of 0 means that the key is not there.
    EXPECT_EQ(level_resource::table_offset(store, 0, 3), 0u);
    EXPECT_TRUE(level_resource::has_table(store, 0, 1));
    EXPECT_FALSE(level_resource::has_table(store, 0, 2));
    const u32 table = level_resource::table_offset(store, 0, 1);
    const u32 text = level_resource::table_offset(store, table, 5);
    ASSERT_NE(text, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(store.data().data() + text), 5), "abcde");
    // Key 4 was written only below the missing key 3 and below the number at key 2, so it must not
    // turn up in this table.
    EXPECT_EQ(level_resource::table_offset(store, table, 4), 0u);
    float number = 0;
    memcpy(&number, store.data().data() + level_resource::table_offset(store, 0, 6), 4);
    EXPECT_EQ(number, 1.5f);
}

std::vector<u8> navigation_bytes(const NavigationBlockWriter &n) {
    const std::vector<u32> words = n.write();
    return std::vector<u8>(reinterpret_cast<const u8 *>(words.data()),
                           reinterpret_cast<const u8 *>(words.data() + words.size()));
}

// A case spoils either the finished bytes or the writer that makes them. For each one the load
// must stop with a message that says the resource is corrupt and names the level.
TEST_F(LevelResourceTest, ADamagedBlockStopsTheLoadNamingTheLevel) {
    using Change = std::function<void(LevelWriter &, std::vector<u8> &)>;
    // Overwrites one 32-bit word of the finished block and ignores the writer.
    auto set = [](u32 offset, u32 value) {
        return [=](LevelWriter &, std::vector<u8> &b) { memcpy(b.data() + offset, &value, 4); };
    };
    const LevelWriter base = full_level();
    const std::vector<u8> sound = base.write();
    const u32 size = u32(sound.size());
    // Reads from the sound block. Many header words hold the offset of a section, so word(120) +
    // 56 is the size field of the first nested record, and nested calls follow one offset to the
    // next.
    auto word = [&](u32 offset) { return LevelWriter::word_at(sound, offset); };
    const std::vector<std::pair<const char *, Change>> cases = {
        {"a header cut short", [](LevelWriter &, std::vector<u8> &b) { b.resize(100); }},
        {"more units than bytes", set(4, 1000)},
        {"more background units than units", set(8, 3)},
        {"node overrides past the end", set(168 + 76, size - 8)},
        {"the prototype past the end", set(24, size + 1)},
        {"a volume unit table past the end",
         [&](LevelWriter &w, std::vector<u8> &b) {
             set(84, 1)(w, b);
             set(88, size - 4)(w, b);
         }},
        {"a nested record under 64 bytes", set(word(120) + 56, 60)},
        {"a nested name without its end",
         [&](LevelWriter &, std::vector<u8> &b) {
             // Fills the name up to the end of the record, whose size is read at +56, so no
             // terminating zero is left inside it.
             memset(b.data() + word(120) + 64, 'x', LevelWriter::word_at(sound, word(120) + 56) - 64);
         }},
        {"a volume triangle naming a missing point", set(word(80) + 172 + 24 + 4, 3)},
        {"a volume with more points than bytes", set(word(80) + 168, 1000)},
        {"a spline with more points than bytes", set(word(72) + 4, 1000)},
        {"an object-set list past the end", set(word(100) + 4, size)},
        {"an object-set name past the end", set(word(96), size)},
        {"an unaligned object-set list", set(word(100) + 4, word(word(100) + 4) + 1)},
        {"unaligned node overrides", set(168 + 76, word(168 + 76) + 2)},
        {"a Flow binding naming a unit outside the level", set(word(48), 2)},
        {"a Flow binding naming a missing node", set(word(48) + 4, 0xFFFF)},
        {"a trigger actor naming a missing node", set(word(40) + 76, 0xFFFF)},
        {"light overrides past the end", set(word(16), 1000)},
        {"material overrides past the end", set(word(140) + 8, 1000)},
        {"an override path past the end", set(word(144) + 4 + 4, 1000)},
        {"more nested-level overrides than bytes", set(word(144), 0x7FFFFFFF)},
        {"an override value past the end", set(word(144) + 4 + 12, size)},
        {"a unit script-data string past the end", set(word(word(12)) + 4 + 4 + 4 + 4, 100000)},
        {"a level string past the end", set(word(56) + 4 + 8 + 4, 100000)},
        {"damaged Flow data", set(word(28) + 80, 4)},
        {"more scatter brushes than bytes", set(word(124), 1000)},
        {"more scatter placements than bytes", set(word(124) + 4 + 40, 1000)},
        {"scatter placements past the end", set(word(124) + 4 + 44, size - 32)},
        {"more scatter placements than bytes over all brushes",
         [&](LevelWriter &w, std::vector<u8> &) {
             // Every brush names the first one's two placements.
             BrushSetWriter many;
             // The blob starts with a 4-byte count and then has 48 bytes per brush, the last 8
             // being the placement count and offset. Copying those 8 from the first brush makes
             // 2000 brushes claim 2 placements each, 4000 in total, though only 2 are stored. Each
             // brush is sound by itself, so only a check on the sum can refuse the block.
             many.brushes.assign(2000, {brush_settings(0x99, 10, 20), {}});
             many.brushes[0].placements = {{{1, 2, 3}, 0}, {{4, 5, 6}, 1}};
             std::vector<u8> blob = many.write();
             for (u32 b = 1; b < 2000; ++b)
                 memcpy(blob.data() + 4 + 48 * b + 40, blob.data() + 4 + 40, 8);
             w.scatter = blob;
         }},
        {"navigation data shorter than its counts",
         [](LevelWriter &w, std::vector<u8> &) {
             // A 2 by 1 grid has 3 * 2 = 6 vertices; the count is then raised to 100000 while the
             // data stays as short as before.
             w.navigation_mesh = navigation_bytes(NavigationBlockWriter::grid(2, 1));
             const u32 vertices = 100000;
             memcpy(w.navigation_mesh.data() + 4, &vertices, 4);
         }},
        {"a navigation polygon naming a missing vertex",
         [](LevelWriter &w, std::vector<u8> &) {
             NavigationBlockWriter n = NavigationBlockWriter::grid(2, 1);
             // The six vertices are numbered 0 to 5, so 6 is the first that does not exist.
             n.polygons[1].corners[1] = 6;
             w.navigation_mesh = navigation_bytes(n);
         }},
        {"a navigation tree leaf naming a missing polygon",
         [](LevelWriter &w, std::vector<u8> &) {
             NavigationBlockWriter n = NavigationBlockWriter::grid(2, 1);
             // The grid has polygons 0 and 1 only, so a leaf with 2 points past them.
             n.nodes = {{0, 0, 1, 1, 2}};
             w.navigation_mesh = navigation_bytes(n);
         }},
        {"a bound Flow node below itself",
         [](LevelWriter &w, std::vector<u8> &) {
             FlowWriter f;
             // Node 2 gets nodes 1 and 2 as children and so contains itself. The binding and the
             // trigger actor of the base level still name node 2, which makes the load reach the
             // loop.
             const u32 children = f.add_words({1, 2});
             f.nodes = {{}, {}, {0, children, {}}};
             w.flow = f.build();
         }},
    };
    for (const auto &c : cases) {
        LevelWriter w = base;
        std::vector<u8> bytes = sound;
        c.second(w, bytes);
        // Unchanged bytes mean that the case altered the writer, so the block is written again. A
        // byte patch that happened to change nothing would also end here, load without a report
        // and fail the checks below.
        if (bytes == sound) bytes = w.write();
        const std::string message = refused(bytes);
        EXPECT_THAT(message, HasSubstr("Corrupt resource")) << c.first;
        EXPECT_THAT(message, HasSubstr(std::string("`level` data of `") + LEVEL_NAME.to_string())) << c.first;
    }
}

// The chain of the full level has two entries. Its count, not the link of the last entry, has to
// end the walk, so the load must finish and accept the block.
TEST_F(LevelResourceTest, AnOverrideChainIsFollowedNoFurtherThanItsCount) {
    LevelWriter w = full_level();
    std::vector<u8> bytes = w.write();
    // The last entry links back to the first: with the count it ends there.
    const u32 table = LevelWriter::word_at(bytes, 144);
    // The table starts with a 4-byte count and then the first entry, whose link to the next lies
    // 16 bytes in: table + 4 + 16. The same link of the second entry is at second + 16.
    const u32 second = LevelWriter::word_at(bytes, table + 4 + 16);
    memcpy(bytes.data() + second + 16, &table, 4);
    void *block = nullptr;
    {
        ArchiveOver in(a, bytes);
        block = level_resource::load(nullptr, &LEVEL_NAME, in.archive, a, nullptr);
    }
    destroy(block);
}

TEST_F(LevelResourceTest, AScriptEntryOfAnotherTypeIsUnknownAtLoad) {
    LevelWriter w;
    w.script_data = ScriptDataWriter().path({1}).u32s_({4, 0}).write();
    // The whole message is compared: an unknown type has its own report and does not name the
    // level, unlike the damage cases above.
    EXPECT_EQ(refused(w.write()), "Unknown type");
}

} // namespace
