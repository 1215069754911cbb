/*
 * Lets scripts add, remove and query tags on entities, with a tag held as the 32-bit id of its
 * name. The property functions are a second way to the same data: setting true adds the tag and
 * setting false removes it. The instance functions fit that model too, as 0 is the one instance
 * number they hand out.
 */
#include "application/entity/tag_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/temp_allocator.h"

#include <lua.hpp>

// The `TagComponent` module: name tags on entities. Its generic-looking functions are its own: a
// tag is there or not, so properties are booleans and an entity has one instance or none.
namespace tarrowen {
namespace entity_script {

namespace {

const char *const TAG_MODULE = "TagComponent";

TagComponent &manager(lua_State *L) {
    return *static_cast<TagComponent *>(get_manager(L, 1, TAG_MODULE));
}

// The whole string, dots and all.
u32 tag_at(lua_State *L, int arg) {
    return LuaStack{L, 0, 0}.get_id32(arg).id();
}

int add_tag(lua_State *L) {
    TagComponent &m = manager(L);
    // The entity is read before the tag, so a bad entity is reported first; removing and querying
    // keep this order.
    const Entity e = get_entity(L, 2);
    m.add_tag(e, tag_at(L, 3));
    return 0;
}

int remove_tag(lua_State *L) {
    TagComponent &m = manager(L);
    const Entity e = get_entity(L, 2);
    m.remove_tag(e, tag_at(L, 3));
    return 0;
}

int has_tag(lua_State *L) {
    TagComponent &m = manager(L);
    const Entity e = get_entity(L, 2);
    lua_pushboolean(L, m.has_tag(e, tag_at(L, 3)));
    return 1;
}

int get_entities(lua_State *L) {
    TagComponent &m = manager(L);
    TempAllocator scratch;
    // The array takes its memory from scratch, so scratch must be declared first to be destroyed
    // last.
    Array<Entity> found(scratch);
    m.entities_with_tag(tag_at(L, 2), found);
    push_entity_list(L, found.begin(), found.size());
    return 1;
}

int create(lua_State *L) {
    // Nothing is stored, as an entity without tags has no instance; the arguments are not even
    // looked at.
    lua_pushinteger(L, 0);
    return 1;
}

int destroy(lua_State *L) {
    TagComponent &m = manager(L);
    m.remove_all_tags(get_entity(L, 2));
    return 0;
}

// An instance number at argument 3 is skipped.
int key_argument(lua_State *L) {
    // With arguments (manager, entity, 0, key, true) the key is at 4 and the value at 5; without
    // the 0 they are at 3 and 4.
    return lua_type(L, 3) == LUA_TNUMBER ? 4 : 3;
}

int set_property(lua_State *L) {
    TagComponent &m = manager(L);
    const Entity e = get_entity(L, 2);
    const int arg = key_argument(L);
    const u32 key = read_key(L, arg);
    // A strict check is needed because lua_toboolean reads nil as false, and a forgotten value
    // would then remove the tag.
    luaL_checktype(L, arg + 1, LUA_TBOOLEAN);
    if (lua_toboolean(L, arg + 1))
        m.add_tag(e, key);
    else
        m.remove_tag(e, key);
    return 0;
}

int get_property(lua_State *L) {
    TagComponent &m = manager(L);
    const Entity e = get_entity(L, 2);
    lua_pushboolean(L, m.has_tag(e, read_key(L, key_argument(L))));
    return 1;
}

int instances(lua_State *L) {
    TagComponent &m = manager(L);
    TempAllocator scratch;
    Array<u32> tags(scratch);
    m.tags_of(get_entity(L, 2), tags);
    // An entity without tags gives no result, which a script sees as nil.
    if (tags.empty()) return 0;
    lua_pushinteger(L, 0);
    return 1;
}

} // namespace

void load_tag_component(LuaEnvironment &env) {
    static const ScriptFunction FUNCTIONS[] = {
        {"add_tag", add_tag},
        {"remove_tag", remove_tag},
        {"has_tag", has_tag},
        {"get_entities", get_entities},
        {"create", create},
        {"destroy", destroy},
        {"set_property", set_property},
        {"get_property", get_property},
        {"instances", instances},
    };
    register_functions(env, TAG_MODULE, FUNCTIONS);
}

} // namespace entity_script
} // namespace tarrowen
