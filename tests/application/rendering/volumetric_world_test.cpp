/*
 * Checks that registering and unregistering a unit's volumes reaches the render side through the
 * proxy's record stream. A test changes the VolumetricWorld, looks at the records waiting in the
 * current buffer, then calls `apply` to play them into the render world and looks at the volumes
 * there. Until `apply` runs, the render side still shows the old state.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/volumetric_render.h"
#include "application/rendering/volumetric_world.h"
#include "support/script_world.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// A script world whose proxy writes records for a render world the test applies by hand, with a
// volumetric world.
class VolumetricWorldTest : public ScriptWorldTest {
protected:
    VolumetricWorldTest() {
        // Rendering is off in the script world, so the classes get their ids here, as a render
        // interface with rendering on gives them (not from whichever test ran before).
        u32 next_class_id = 1;
        // The ids must be set before anything is written or read back, since `volume_records`
        // picks out records by class id.
        render_object_classes::assign_ids(next_class_id);
        add_unit("units/crate");
        RenderWorldProxy &proxy = *world->proxy;
        proxy.rendering_enabled = 1;
        render_world = static_cast<RenderWorld *>(static_cast<RenderWorldServices *>(proxy.current->owner));
        world->volumetrics = make_new<VolumetricWorld>(world->allocator, world->allocator, &proxy);
        volumetrics = world->volumetrics;
    }
    // The volumes get the parameters 10, 11 and so on, which lets a test tell them apart on the
    // render side.
    Unit &crate(u32 volumes) {
        Unit &u = unit(spawn("units/crate"));
        for (u32 i = 0; i < volumes; ++i)
            u.volumes.push_back({0, {-1, -1, -1}, {1, 1, 1}, 10 + i});
        return u;
    }
    // The kinds of the current buffer's create records to the volumetric object, in order.
    std::vector<u32> volume_records() {
        std::vector<u32> out;
        CommandStream &s = world->proxy->current->create_stream;
        // Rewinds first, so that the whole stream since the last `apply` is seen however often it
        // is read.
        s.read_position = 0;
        CommandRecord r;
        while (s.next_record(r)) {
            u32 head[2];
            memcpy(head, r.payload, 8);
            // The payload begins with the class id and the object id. Both have to match, or
            // records meant for other objects would be counted as well.
            if (head[0] == render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT] &&
                head[1] == volumetrics->record.block.id)
                out.push_back(r.kind);
        }
        return out;
    }
    void apply() {
        RenderWorldProxy &proxy = *world->proxy;
        StateReflectionBuffer *b = proxy.current;
        // The proxy gets a fresh buffer before the old one is played, so later changes start an
        // empty stream. The old buffer is released only once its records have been applied.
        proxy.current = render_world->acquire_buffer(b->id + 1);
        render_world->apply(*b, nullptr, nullptr);
        render_world->release_buffer(b);
    }
    // Finds the render-side twin by the id it shares with the main-side record. The twin exists
    // only after an `apply` has created it.
    volumetric_render::RenderData &data() {
        auto *twin =
            static_cast<RenderCallbackObject *>(render_world->object_by_id(volumetrics->record.block.id));
        return *static_cast<volumetric_render::RenderData *>(twin->user);
    }

    RenderWorld *render_world = nullptr;
    VolumetricWorld *volumetrics = nullptr;
};

TEST_F(VolumetricWorldTest, EachVolumeIsAddedAndRemovedAndUnitsAreListedAsRegistered) {
    Unit &a = crate(2);
    Unit &b = crate(1);
    apply();
    volumetrics->register_volume(a, {1, 2, 3}, 4, 5, {6, 7, 8});
    volumetrics->register_volume(b, {}, 0, 0, {});
    volumetrics->register_volume(a, {}, 0, 0, {});
    // Kind 0 adds a volume and kind 1 removes one. A registration writes one record for each
    // volume of the unit: 2 + 1 + 2 = 5.
    EXPECT_EQ(volume_records(), (std::vector<u32>{0, 0, 0, 0, 0}));
    EXPECT_EQ(volumetrics->units.size(), 3u) << "listed twice";
    apply();
    ASSERT_EQ(data().volumes.size(), 5u);
    EXPECT_EQ(data().volumes[1].parameter, 11u);
    EXPECT_EQ(data().volumes[0].b, 4.0f);
    EXPECT_NE(data().volumes[0].scene_graph, nullptr) << "resolved when added";

    // Undoes one of a's two registrations: two removals are written, and 5 - 2 = 3 volumes remain,
    // with `a` still listed once.
    volumetrics->unregister_volume(a);
    EXPECT_EQ(volume_records(), (std::vector<u32>{1, 1}));
    ASSERT_EQ(volumetrics->units.size(), 2u);
    EXPECT_EQ(volumetrics->units[0], &b) << "the first entry went, the order stays";
    EXPECT_EQ(volumetrics->units[1], &a);
    apply();
    EXPECT_EQ(data().volumes.size(), 3u);

    Unit &stranger = crate(2);
    apply();
    volumetrics->unregister_volume(stranger);
    EXPECT_TRUE(volume_records().empty()) << "not listed: nothing";
}

TEST_F(VolumetricWorldTest, ADestroyedUnitTakesItsVolumesAlongBeforeItsSceneGraph) {
    Unit &a = crate(2);
    apply();
    volumetrics->register_volume(a, {}, 1, 1, {});
    volumetrics->register_volume(a, {}, 1, 1, {});
    apply();
    ASSERT_EQ(data().volumes.size(), 4u);
    // Must undo both registrations in one go: the list is empty at once, and the 2 * 2 = 4
    // render-side volumes go with the next `apply`.
    world->destroy_unit(&a);
    EXPECT_TRUE(volumetrics->units.empty());
    apply();
    EXPECT_TRUE(data().volumes.empty());
    // A view now reads no freed scene-graph twin.
    ShaderData view_data(allocator);
    CallbackViewContext view = {};
    view.shader_data = &view_data;
    for (RenderCallbackObject *c : render_world->callback_objects)
        c->block.view_render(c->user, view);
}

} // namespace
} // namespace tarrowen::test
