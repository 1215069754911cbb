/*
 * Owns one animation blender per entity, paired with a binding that carries its poses to the
 * entity's scene graph. Both are made together in create_for_entity and cleared together in
 * release, so update can use the binding wherever there is a blender. The entity needs its scene
 * graph before its blender is made. Each update advances the blenders and applies their poses; for
 * one that has sampled, it then moves the transform by root motion or else reports the change to
 * the scene graph component.
 */
#include "application/entity/animation_blender_component.h"

#include "application/entity/entity_spawner.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/blender_scene_graph_binding.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// Records of 8 bytes: the IdString64 name of a "bones" resource per instance.
void spawn_blenders(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                    u32 data_size) {
    auto &self = *static_cast<AnimationBlenderComponent *>(context);
    TW_ASSERT(u64(n) * AnimationBlenderComponent::NAME_RECORD_BYTES <= data_size,
              "Corrupt entity data: %u animation blenders in %u bytes", n, data_size);
    static const IdString64 BONES("bones");
    for (u32 i = 0; i < n; ++i) {
        u64 name;
        memcpy(&name, static_cast<const u8 *>(data) + u64(i) * AnimationBlenderComponent::NAME_RECORD_BYTES,
               8);
        u32 instance;
        // The result is ignored: an entity without a scene graph is logged there and the remaining
        // records still spawn.
        self.create_for_entity(instance, entities[indices[i]],
                               self.resources->get_void_ptr(BONES, IdString64(name)));
    }
}

} // namespace

AnimationBlenderComponent::AnimationBlenderComponent(Allocator &backing, EntityManager &entities,
                                                     ResourceManager *resources, AnimationPlayer &player,
                                                     void *line_object, void *vector_fields,
                                                     TransformComponent *transforms,
                                                     SceneGraphComponent *scene_graphs)
    : ComponentManager("AnimationBlenderComponent", backing, entities), resources(resources), player(&player),
      line_object(line_object), vector_fields(vector_fields), transforms(transforms),
      scene_graphs(scene_graphs), blenders(nullptr), bindings(nullptr) {
    allocate(256);
}

AnimationBlenderComponent::~AnimationBlenderComponent() {
    for (u32 i = 1; i < count; ++i)
        release(i);
}

void AnimationBlenderComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("animation_blender", spawn_blenders, nullptr, this);
}

// The vacated slots must be null: create hands them out again after compaction, and
// create_for_entity then releases whatever they still hold, which would delete the moved blender.
void AnimationBlenderComponent::move(u32 d, u32 s) {
    blenders[d] = blenders[s];
    bindings[d] = bindings[s];
    blenders[s] = nullptr;
    bindings[s] = nullptr;
}

void AnimationBlenderComponent::relocate_data(void *data, u32 new_capacity, u32 old_capacity) {
    auto *moved_blenders = static_cast<AnimationBlender **>(data);
    // The bindings follow new_capacity blender pointers, so with 8-byte pointers their offset
    // changes from 2048 bytes at capacity 256 to 4096 at 512, and the two arrays have to be copied
    // separately.
    auto *moved_bindings = reinterpret_cast<BlenderSceneGraphBinding **>(moved_blenders + new_capacity);
    if (old_capacity) {
        memcpy(static_cast<void *>(moved_blenders), blenders, sizeof(void *) * old_capacity);
        memcpy(static_cast<void *>(moved_bindings), bindings, sizeof(void *) * old_capacity);
    }
    blenders = moved_blenders;
    bindings = moved_bindings;
}

void AnimationBlenderComponent::release(u32 i) {
    // The binding goes first because it was made over the blender.
    if (bindings[i]) make_delete(allocator, bindings[i]);
    if (blenders[i]) make_delete(allocator, blenders[i]);
    bindings[i] = nullptr;
    blenders[i] = nullptr;
}

bool AnimationBlenderComponent::create_for_entity(u32 &instance, Entity entity, const void *bones) {
    SceneGraph *graph = scene_graphs ? scene_graphs->scene_graph(entity) : nullptr;
    if (!graph) {
        // The bones have no nodes to drive.
        logging::log_error("AnimationBlenderComponent",
                           temp_printf("Entity %u has no scene graph for its animation blender", entity));
        instance = 0;
        return false;
    }
    // create returns the existing instance if there is one, so its old pair is released here; a
    // new instance holds nulls. Checking the graph beforehand leaves an existing blender untouched
    // on failure.
    instance = create(entity);
    release(instance);
    blenders[instance] =
        make_new<AnimationBlender>(allocator, allocator, *player, bones, nullptr, line_object, vector_fields);
    bindings[instance] = make_new<BlenderSceneGraphBinding>(allocator, *blenders[instance], *graph, bones);
    return true;
}

// Null when the entity has no instance. Compaction moves the pointer between slots, not the
// blender itself, so the address holds until the blender is released.
AnimationBlender *AnimationBlenderComponent::blender(Entity entity) const {
    const u32 i = lookup(entity);
    return i ? blenders[i] : nullptr;
}

void AnimationBlenderComponent::update(float dt) {
    for (u32 i = 1; i < count; ++i) {
        AnimationBlender *b = blenders[i];
        if (!b) continue;
        b->update_time(dt);
        b->blend_layers(dt);
        b->apply_additive_animations();
        b->accumulate_root_motion();
        bindings[i]->apply(false);
        if (!b->sampled) continue;
        const Entity entity = entity_of[i];
        const u32 t = transforms ? transforms->lookup(entity) : 0;
        if (b->root_motion_flags && t) {
            // Starts as the identity so that a channel without its flag changes nothing: with the
            // position flag alone, the delta neither rotates nor scales the entity.
            LocalTransform delta = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}};
            if (b->root_motion_flags & ANIMATION_OUTPUT_POSITION) delta.pos = b->root_translation;
            if (b->root_motion_flags & ANIMATION_OUTPUT_ROTATION)
                math::matrix3x3_from_quaternion(&delta.rot, b->root_rotation);
            if (b->root_motion_flags & ANIMATION_OUTPUT_SCALE) delta.scale = b->root_scale;
            LocalTransform &local = transforms->local[t].transform;
            // The delta is the left factor, in the same order as local pose and world matrix when
            // an actor is placed, so the step is taken in the entity's own axes.
            local = LocalTransform::multiply(delta, local);
            transforms->update(t);
        } else if (scene_graphs) {
            scene_graphs->transform_changed(entity); // the graph again from its new bone poses
        }
    }
}

} // namespace tarrowen
