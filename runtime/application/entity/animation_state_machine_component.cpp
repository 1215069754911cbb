/*
 * Owns the entities' state machines, at most one each, and steps them in update. A machine is
 * built on the entity's blender, so create_state_machine first finds or makes that blender and
 * checks the machine's bone weights against it. An instance may exist without a machine, its slot
 * null, and the other methods have to allow for that. Slots start as null because the base zeroes
 * new buffers, and move clears the source.
 */
#include "application/entity/animation_state_machine_component.h"

#include "application/entity/animation_blender_component.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/scene_graph_component.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// Records of 16 bytes: the IdString64 names of a "state_machine" and a "bones" resource.
void spawn_state_machines(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                          u32 data_size) {
    auto &self = *static_cast<AnimationStateMachineComponent *>(context);
    // Multiplied in 64 bits so that a large count cannot wrap below data_size; three records need
    // 48 bytes.
    TW_ASSERT(u64(n) * AnimationStateMachineComponent::SPAWN_RECORD_BYTES <= data_size,
              "Corrupt entity data: %u animation state machines in %u bytes", n, data_size);
    static const IdString64 STATE_MACHINE("state_machine"), BONES("bones");
    for (u32 i = 0; i < n; ++i) {
        u64 names[2];
        memcpy(names,
               static_cast<const u8 *>(data) + u64(i) * AnimationStateMachineComponent::SPAWN_RECORD_BYTES,
               sizeof names);
        const auto *machine = static_cast<const AnimationStateMachineResource *>(
            self.resources->get_void_ptr(STATE_MACHINE, IdString64(names[0])));
        const void *bones = self.resources->get_void_ptr(BONES, IdString64(names[1]));
        self.create_state_machine(entities[indices[i]], *machine, IdString64(names[0]), bones);
    }
}

} // namespace

AnimationStateMachineComponent::AnimationStateMachineComponent(const char *allocator_name, Allocator &backing,
                                                               EntityManager &entities,
                                                               ResourceManager *resources,
                                                               SceneGraphComponent *scene_graphs,
                                                               AnimationBlenderComponent *blenders)
    : ComponentManager(allocator_name, backing, entities), resources(resources), scene_graphs(scene_graphs),
      blenders(blenders), state_machines(nullptr) {
    allocate(256);
}

AnimationStateMachineComponent::~AnimationStateMachineComponent() {
    for (u32 i = 1; i < count; ++i)
        on_destroy(i);
}

void AnimationStateMachineComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("animation_state_machine", spawn_state_machines, nullptr, this);
}

void AnimationStateMachineComponent::on_destroy(u32 i) {
    if (state_machines[i]) make_delete(allocator, state_machines[i]);
    state_machines[i] = nullptr;
}

// Clearing the source keeps one owner per machine: create may hand the slot out again, and
// create_state_machine then destroys whatever it holds.
void AnimationStateMachineComponent::move(u32 d, u32 s) {
    state_machines[d] = state_machines[s];
    state_machines[s] = nullptr;
}

void AnimationStateMachineComponent::relocate_data(void *data, u32, u32 old_capacity) {
    auto *moved = static_cast<AnimationStateMachine **>(data);
    // The old array is null at the first allocation, so the copy is skipped then.
    if (old_capacity) memcpy(static_cast<void *>(moved), state_machines, sizeof(void *) * old_capacity);
    state_machines = moved;
}

u32 AnimationStateMachineComponent::create_state_machine(Entity entity,
                                                         const AnimationStateMachineResource &resource,
                                                         IdString64 name, const void *bones) {
    const u32 i = create(entity);
    // The old machine goes before the steps that can fail, so an early return below leaves the
    // instance with no machine rather than with the previous one.
    on_destroy(i);
    AnimationBlender *blender = blenders->blender(entity);
    u32 made;
    // Done only when there is no blender, because create_for_entity would replace an existing one.
    // `made` is not used further, as the blender is looked up again by entity.
    if (!blender && blenders->create_for_entity(made, entity, bones)) blender = blenders->blender(entity);
    if (!blender) return i;
    // The blender reads the weights per bone of its own skeleton.
    if (!AnimationStateMachine::bone_weights_fit(resource, blender->bones)) {
        logging::log_error(
            "Animation", temp_printf("State machine `%s` has bone weights for fewer bones than entity %u has",
                                     name.to_string(), entity));
        return i;
    }
    SceneGraph *graph = scene_graphs ? scene_graphs->scene_graph(entity) : nullptr;
    state_machines[i] =
        make_new<AnimationStateMachine>(allocator, allocator, *resources, resource, name, *blender, nullptr,
                                        graph, bones, AnimationStateMachineHooks{});
    return i;
}

void AnimationStateMachineComponent::update(float dt) {
    TempAllocator scratch;
    Array<u8> events(scratch);
    // Slot 0 is reserved and stays null, so starting at 0 only costs a test. The machines share
    // one event array, which is dropped on return.
    for (u32 i = 0; i < count; ++i)
        if (state_machines[i]) state_machines[i]->update(dt, events);
}

} // namespace tarrowen
