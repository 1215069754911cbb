/*
 * Lets scripts create a physics actor on an entity from a pose, the sizes of one primitive shape
 * and optional template names. The four create functions differ only in the shape type they pass
 * to create_shape, which reads the arguments, fills a temporary description and hands it to the
 * ActorComponent manager. Instance ids, destruction and properties come from the shared
 * multi-instance functions registered under the same module name.
 */
#include "application/entity/actor_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>
#include <lua.hpp>

// The `ActorComponent` module: physics actors of one primitive shape on entities.
namespace tarrowen {
namespace entity_script {

namespace {

const char *const MODULE = "ActorComponent";

// The pose from argument 3, the shape's sizes after it, then three template names or none.
int create_shape(lua_State *L, ShapeType type) {
    auto &m = *static_cast<ActorComponent *>(static_cast<ComponentManagerBase *>(get_manager(L, 1, MODULE)));
    const Entity e = get_entity(L, 2);
    int arg = 3;
    // The argument index moves on as values are read, so after the switch it points at the first
    // template name, whatever the shape used up.
    const Matrix4x4 pose = read_pose(L, arg);
    ShapeDesc shape;
    // Each shape type fills only its own size fields, and clearing the whole struct keeps the
    // others from holding garbage.
    memset(static_cast<void *>(&shape), 0, sizeof shape);
    shape.type = type;
    LuaStack s{L, 0, 0};
    switch (type) {
    case SHAPE_SPHERE:
        shape.radius = s.get_float(arg++);
        break;
    case SHAPE_CAPSULE:
        shape.capsule.radius = s.get_float(arg++);
        shape.capsule.length = s.get_float(arg++);
        break;
    default: // box and plane
        // Copies three floats of 4 bytes each. The vector is taken as half extents without
        // halving, so (1, 2, 3) describes a box of 2 by 4 by 6.
        memcpy(shape.half_extents, s.get_vector3(arg++), 12);
        break;
    }
    TempAllocator scratch;
    ActorDesc desc(scratch);
    desc.resource_word = 1;
    memset(desc.ids, 0xFF, sizeof desc.ids);
    // The defaults go in first and stay when names are missing or no physics properties are
    // loaded.
    desc.actor = physics_properties::DEFAULT_ACTOR;
    shape.material = physics_properties::DEFAULT_MATERIAL;
    shape.shape = physics_properties::DEFAULT_SHAPE;
    // Fewer than three names are ignored.
    const PhysicsProperties *properties = physics_properties::current();
    // With arg at 5, a call of 7 arguments leaves 7 - 5 + 1 = 3 names and they are read; a call of
    // 6 leaves 2 and the defaults stay.
    if (lua_gettop(L) - arg + 1 >= 3) {
        const IdString32 actor = s.get_id32(arg), shape_name = s.get_id32(arg + 1),
                         material = s.get_id32(arg + 2);
        if (properties) {
            desc.actor = properties->actor_template(actor);
            shape.shape = properties->shape_template(shape_name);
            shape.material = properties->material_template(material);
        }
    }
    // The identity: the shape sits at the actor's own origin, and the script's pose places the
    // actor as a whole.
    shape.local_pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    desc.shapes.push_back(shape);
    Allocator &physics_allocator = m.physics_world->allocator();
    // Made after the template is chosen, because the flags come from it. They come from the
    // physics world's allocator, not from scratch, as they are passed on to create_actor and not
    // freed here.
    auto *flags = make_new<TemplateShapeFlags>(physics_allocator, shape.shape.flags);
    const u64 made = m.create_actor(e, 0, desc, pose, flags);
    // A result of 0 means no actor was made, and the script gets no value. Otherwise it gets the
    // upper half, the same kind of id the shared functions take.
    if (!made) return 0;
    lua_pushinteger(L, lua_Integer(made >> 32));
    return 1;
}

int create_sphere(lua_State *L) {
    return create_shape(L, SHAPE_SPHERE);
}
int create_box(lua_State *L) {
    return create_shape(L, SHAPE_BOX);
}
int create_plane(lua_State *L) {
    return create_shape(L, SHAPE_PLANE);
}
int create_capsule(lua_State *L) {
    return create_shape(L, SHAPE_CAPSULE);
}

} // namespace

void load_actor_component(LuaEnvironment &env) {
    // Adds the shared five to the module, so the plain create stands beside the four shape
    // functions.
    register_multi_instance_functions(env, MODULE);
    static const ScriptFunction FUNCTIONS[] = {
        {"create_sphere", create_sphere},
        {"create_box", create_box},
        {"create_plane", create_plane},
        {"create_capsule", create_capsule},
    };
    register_functions(env, MODULE, FUNCTIONS);
}

} // namespace entity_script
} // namespace tarrowen
