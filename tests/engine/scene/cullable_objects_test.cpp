/*
 * Tests a store that keeps culled objects as parallel columns and unculled ones as whole records
 * in a separate list. A slot per handle holds the object's index, node, group and culled state.
 * Removal and switching fill a gap with the last object, so the slot of that moved object has to
 * be updated too. Other tests cover the padding of the columns, the bounds derived from a matrix,
 * and the poses taken from changed scene graph nodes.
 */
#include "engine/scene/cullable_objects.h"
#include "engine/scene/cullable_test_support.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

class CullableObjectsTest : public WithGlobalAllocators {
protected:
    static Allocator &allocator() { return memory_globals::default_allocator(); }
    CullableObjects store{allocator()};
};

TEST_F(CullableObjectsTest, PushGrowsEveryArrayByWholeGroupsWithZeroPadding) {
    // Five objects need eight entries per column, which leaves entries 5 to 7 as padding.
    for (u32 h = 0; h < 5; ++h)
        store.add(cullable(h, translation(float(h), 0, 0)), h, 0);
    EXPECT_EQ(store.count, 5u);
    EXPECT_EQ(store.version, 5u);
    for (u32 c = 0; c < CullableObjects::COLUMNS; ++c) {
        // Float columns are read as words here, so the zero test on the padding compares bits.
        const u32 *column = c < CullableObjects::FLOAT_COLUMNS
                                ? reinterpret_cast<const u32 *>(store.column(c))
                                : store.words(c);
        // Column numbers run through the floats first; the word arrays begin at column 32, hence
        // the subtraction.
        const u32 size =
            c < CullableObjects::FLOAT_COLUMNS ? store.floats[c].size() : store.uints[c - 32].size();
        ASSERT_EQ(size, 8u) << "column " << c;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(column) % 16, 0u) << "column " << c;
        for (u32 i = 5; i < 8; ++i)
            EXPECT_EQ(column[i], 0u) << "column " << c << " entry " << i;
    }
    EXPECT_EQ(store.words(CullableObjects::HANDLE)[4], 4u);
    EXPECT_EQ(store.words(CullableObjects::FLAGS)[4], u32(CULLABLE_IN_CULLED_SET));
    EXPECT_EQ(store.words(CullableObjects::RENDER_CLASS)[4], 3u);
}

TEST_F(CullableObjectsTest, BoundsFollowTheMatrix) {
    // Scale 2 on x, a quarter turn about z, then a move to (10, 20, 30).
    Matrix4x4 m = translation(10, 20, 30);
    // As row vectors, local x now maps to twice world y, and local y to negative world x.
    m.m[0][0] = 0;
    m.m[0][1] = 2;
    m.m[1][0] = -1;
    m.m[1][1] = 0;
    CullableRecord r = cullable(0, m);
    r.local_min = {0, 0, 0, 1};
    r.local_max = {1, 2, 3, 1};
    store.add(r, 0, 0);
    // The local box is 0..1, 0..2, 0..3. World x is 10 - y, so 8..10; world y is 20 + 2x, so
    // 20..22; world z is 30..33. The sphere sits at the middle of that box, with half its diagonal
    // as radius.
    const float expected[] = {
        8,  20, 30,    10,
        22, 33,                                  // world box: x from -y, y from 2x
        9,  21, 31.5f, std::sqrt(1 + 1 + 2.25f), // sphere centre and radius
    };
    // Columns 6 to 11 hold the world box, minimum before maximum, and 28 to 31 the sphere.
    const u32 columns[] = {6, 7, 8, 9, 10, 11, 28, 29, 30, 31};
    for (u32 i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(store.column(columns[i])[0], expected[i]) << "column " << columns[i];
    const CullableRecord back = store.get_record(0);
    EXPECT_EQ(back.class_word, r.class_word);
    EXPECT_EQ(back.world_max.z, 33.0f);
    EXPECT_EQ(back.local_max.w, 1.0f);
}

TEST_F(CullableObjectsTest, RemovingMovesTheLastIntoTheGapAndForgetsTheHandle) {
    for (u32 h = 0; h < 3; ++h)
        store.add(cullable(10 + h, translation(float(h), 0, 0)), h, 2);
    const u32 version = store.version;
    // Handle 12, the last object, moves from index 2 to index 1. Its slot and its matrix have to
    // follow, and the x translation of 2 identifies it.
    store.remove(11);
    EXPECT_EQ(store.count, 2u);
    EXPECT_EQ(store.version, version + 1);
    EXPECT_EQ(store.words(CullableObjects::HANDLE)[1], 12u);
    EXPECT_EQ(store.slot(12).index, 1u);
    EXPECT_EQ(store.column(CullableObjects::MATRIX + 12)[1], 2.0f);
    ASSERT_EQ(store.groups[2].size(), 2u);
    // The order within a group is left open, so both entries are checked for the removed handle.
    EXPECT_NE(store.groups[2][0], 11u);
    EXPECT_NE(store.groups[2][1], 11u);

    // The same through the unculled list.
    store.set_culled(10, false);
    store.set_culled(12, false);
    // Handles 10 and 12 are both unculled now. The record of 12 moves to position 0, and its slot
    // must say so.
    store.remove(10);
    EXPECT_EQ(store.unculled.size(), 1u);
    EXPECT_EQ(store.unculled[0].handle, 12u);
    EXPECT_EQ(store.slot(12).index, 0u);
    EXPECT_EQ(store.groups[2].size(), 1u);
}

TEST_F(CullableObjectsTest, SwitchingCullingMovesTheObjectAndKeepsItsSlot) {
    for (u32 h = 0; h < 3; ++h)
        store.add(cullable(h, translation(float(h), 0, 0)), 7 + h, 1);
    store.set_culled(0, false);
    EXPECT_EQ(store.count, 2u);
    ASSERT_EQ(store.unculled.size(), 1u);
    EXPECT_EQ(store.unculled[0].class_word >> 24, 0u) << "flag bit 0 cleared";
    EXPECT_EQ(store.slot(2).index, 0u) << "the last object took the freed position";
    store.set_culled(0, false); // already off: nothing
    EXPECT_EQ(store.unculled.size(), 1u);

    // Set while the object is unculled, this flag must travel back with it: 0x20 plus the culled
    // bit gives 0x21.
    store.set_flags(0, 0x20, true);
    store.set_culled(0, true);
    EXPECT_TRUE(store.unculled.empty());
    const CullableSlot &s = store.slot(0);
    // The object returns at the end of the columns and not at its old index 0, while node and
    // group stay as they were.
    EXPECT_EQ(s.index, 2u);
    EXPECT_EQ(s.node, 7u);
    EXPECT_EQ(s.group, 1u);
    EXPECT_EQ(s.culled, 1u);
    EXPECT_EQ(store.words(CullableObjects::FLAGS)[2], 0x21u);
    EXPECT_EQ(store.words(CullableObjects::HANDLE)[2], 0u);
}

TEST_F(CullableObjectsTest, PosesComeFromTheChangedNodesOnly) {
    SceneGraph graph(allocator(), 3);
    RenderSceneGraph mirror(allocator(), graph);
    mirror.world.resize(3);
    for (u32 n = 0; n < 3; ++n)
        mirror.world[n] = translation(100.0f + n, 0, 0);
    store.add(cullable(0, translation(0, 0, 0)), 1, 0);
    store.add(cullable(1, translation(0, 0, 0)), 2, 0);
    store.set_culled(1, false);

    mirror.changed.clear_all();
    // Bit 0 says that anything changed, and node n has bit n + 1. With bit 0 clear, the node bits
    // must have no effect.
    mirror.changed.words[0] = (1u << 2) | (1u << 3); // nodes 1 and 2, but not "anything changed"
    store.update_poses(0, mirror, false);
    EXPECT_EQ(store.column(CullableObjects::MATRIX + 12)[0], 0.0f);

    mirror.changed.words[0] |= 1;
    Matrix4x4 &m = mirror.world[1];
    // Row 0 has length 3 and must be stored with length 1. Row 1 is only 0.00005 long and must
    // become zero instead of being stretched to unit length.
    m.m[0][0] = 3;
    m.m[1][0] = 0.00005f;
    m.m[1][1] = 0;
    m.m[1][3] = 7;
    store.update_poses(0, mirror, true);
    const float expected_row0[] = {1, 0, 0}, expected_row1[] = {0, 0, 0};
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(store.column(CullableObjects::MATRIX + k)[0], expected_row0[k]);
        EXPECT_EQ(store.column(CullableObjects::MATRIX + 4 + k)[0], expected_row1[k]);
    }
    EXPECT_EQ(store.column(CullableObjects::MATRIX + 7)[0], 7.0f) << "fourth components stay";
    EXPECT_EQ(store.column(CullableObjects::MATRIX + 12)[0], 101.0f) << "translation stays";
    // The new x translation of 101 less the box's half width of 1.
    EXPECT_EQ(store.column(CullableObjects::WORLD_MIN_X)[0], 100.0f) << "bounds recomputed";
    EXPECT_EQ(store.unculled[0].world.m[3][0], 102.0f) << "unculled objects take the matrix";
    EXPECT_EQ(store.unculled[0].world_min.x, -1.0f) << "and keep their bounds";
}

TEST_F(CullableObjectsTest, ResizePadsIdsWithAllOnesAndTheRestWithZero) {
    store.add(cullable(0, translation(1, 2, 3)), 0, 0);
    // Five is rounded up to eight entries. Here the padding ids are all ones, whereas growth by
    // adding leaves them zero.
    store.resize(5);
    EXPECT_EQ(store.size(), 8u);
    for (u32 i = 5; i < 8; ++i) {
        for (u32 c = 0; c < CullableObjects::FLOAT_COLUMNS; ++c)
            EXPECT_EQ(store.column(c)[i], 0.0f);
        EXPECT_EQ(store.words(CullableObjects::RENDER_CLASS)[i], 0xFFFFFFFFu);
        EXPECT_EQ(store.words(CullableObjects::HANDLE)[i], 0xFFFFFFFFu);
        EXPECT_EQ(store.words(CullableObjects::OCCLUSION_ID)[i], 0xFFFFFFFFu);
        EXPECT_EQ(store.words(CullableObjects::FLAGS)[i], 0u);
    }
    // The object stored before the resize must keep its data.
    EXPECT_EQ(store.column(CullableObjects::MATRIX + 12)[0], 1.0f);
}

TEST_F(CullableObjectsTest, CopiesKeepEveryColumn) {
    // Distinct values go into the optional fields, so a column left out of the copy is more likely
    // to show.
    store.add(cullable(4, translation(1, 2, 3), 2.0f, 0x0D, 9, 17), 0, 0);
    CullableObjects other(allocator());
    other.push_copy(store, 0);
    for (u32 c = 0; c < CullableObjects::FLOAT_COLUMNS; ++c)
        EXPECT_EQ(other.column(c)[0], store.column(c)[0]);
    for (u32 c = CullableObjects::FLOAT_COLUMNS; c < CullableObjects::COLUMNS; ++c)
        EXPECT_EQ(other.words(c)[0], store.words(c)[0]);
}

} // namespace
} // namespace tarrowen::test
