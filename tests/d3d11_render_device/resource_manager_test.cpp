/*
 * Checks how the resource manager maps handles to records: `slots` is indexed by a handle's index
 * and holds either a position or NO_RECORD. The tests allocate through the device and then read
 * the manager's tables directly. The first test depends on its order of releases, because freed
 * positions come back last in, first out.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"

namespace tarrowen::test {
namespace {

using D3D11ResourceManager = D3D11DeviceFixture;

TEST_F(D3D11ResourceManager, slots_grow_to_the_index_and_freed_positions_are_reused_last_first) {
    D3DResourceManager &m = *device->resources;
    const u32 far = 5000;
    const u32 before = m.slots.size();
    ASSERT_LT(before, far);
    ConstantBufferDescription a = cbuffer(handle(4, far), 16);
    device->alloc(&a.resource);
    ASSERT_EQ(m.slots.size(), far + 1);
    // The gap opened by the growth must read as NO_RECORD, or a handle that was not allocated
    // would seem to own a position.
    for (u32 i = before; i < far; ++i)
        ASSERT_EQ(m.slots[i], u32(D3DResourceManager::NO_RECORD)) << i;
    const u32 position_a = m.slot(a.resource.handle);
    ASSERT_NE(position_a, u32(D3DResourceManager::NO_RECORD));

    ConstantBufferDescription b = cbuffer(handle(4, 10), 16);
    device->alloc(&b.resource);
    const u32 position_b = m.slot(b.resource.handle);
    EXPECT_NE(position_a, position_b);

    device->dealloc(&a.resource);
    device->dealloc(&b.resource);
    device->dealloc(&b.resource); // a second release changes nothing
    EXPECT_EQ(m.slot(a.resource.handle), u32(D3DResourceManager::NO_RECORD));
    // Two and not three: a position listed twice could later be given to two buffers at once.
    EXPECT_EQ(m.constant_buffers.free.size(), 2u);

    ConstantBufferDescription c = cbuffer(handle(4, 11), 16), d = cbuffer(handle(4, 12), 16);
    device->alloc(&c.resource);
    device->alloc(&d.resource);
    EXPECT_EQ(m.slot(c.resource.handle), position_b); // freed last, reused first
    EXPECT_EQ(m.slot(d.resource.handle), position_a);
    device->dealloc(&c.resource);
    device->dealloc(&d.resource);
}

TEST_F(D3D11ResourceManager, types_without_a_table_get_no_record) {
    D3DResourceManager &m = *device->resources;
    for (u32 type : {8u, 11u}) {
        RenderResource r = {type, handle(type, 20)};
        device->alloc(&r);
        EXPECT_EQ(m.slot(r.handle), u32(D3DResourceManager::NO_RECORD)) << type;
        device->dealloc(&r);
    }
}

} // namespace
} // namespace tarrowen::test
