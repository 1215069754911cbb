/*
 * Holds the renderer's shared state in one Globals object that lives from init to shutdown. Most
 * accessors reach it through g(), which asserts that init has run, and many return references that
 * end with the object. The pair tables and the switches stay sorted by key, so that setting and
 * finding an entry both start from the same lower_bound search.
 */
#include "engine/renderer/render_globals.h"

#include "engine/renderer/settings.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/renderer/sorted_search.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"

#include "foundation/utility/assert.h"

namespace tarrowen {

namespace {

struct Globals {
    explicit Globals(Allocator &a)
        : pass_flags(a), mip_skips(a), switches(a), settings(a), caps(a), fallback_names(a), profiles(a) {}

    ShaderPassFlags pass_flags;
    Array<render_globals::KeyValue> mip_skips;
    Array<render_debug::Switch> switches;
    render_settings settings;
    render_settings caps;
    Array<render_globals::KeyValue> fallback_names;
    Array<u32> profiles;
    u32 frame_flag = 1;
    render_globals::MissingMaterialLevel missing_material = render_globals::MISSING_MATERIAL_ERROR;
};

Globals *globals = nullptr;
// Kept because shutdown must free the object with the allocator that made it.
Allocator *globals_allocator = nullptr;

Globals &g() {
    TW_ASSERT(globals, "The render globals are used before render_globals::init");
    return *globals;
}

// Gives the index of the first entry whose key is not below the wanted one, or the table size.
// With keys 10, 20, 30, key 25 gives 2 and key 40 gives 3, so callers check the range and then the
// key.
template <typename T> u32 lower_bound(const Array<T> &table, u32 key, u32 T::*field) {
    return lower_bound_by_key(table.data(), table.size(), key, [field](const T &e) { return e.*field; });
}

void set_pair(Array<render_globals::KeyValue> &table, u32 key, u32 value) {
    const u32 at = lower_bound(table, key, &render_globals::KeyValue::key);
    if (at < table.size() && table[at].key == key)
        table[at].value = value;
    else
        table.insert(table.begin() + at, {key, value});
}

// A result of 0 can mean either a missing key or a stored 0.
u32 pair_value(const Array<render_globals::KeyValue> &table, u32 key) {
    const u32 at = lower_bound(table, key, &render_globals::KeyValue::key);
    return at < table.size() && table[at].key == key ? table[at].value : 0;
}

} // namespace

namespace render_globals {

void init() {
    init(memory_globals::application_static_allocator());
}

void init(Allocator &a) {
    // Does nothing on the first call; on a later one, references taken from the earlier tables
    // become invalid.
    shutdown();
    globals = make_new<Globals>(a, a);
    globals_allocator = &a;
}

void shutdown() {
    if (!globals) return;
    make_delete(*globals_allocator, globals);
    globals = nullptr;
    globals_allocator = nullptr;
}

bool initialized() {
    return globals != nullptr;
}

ShaderPassFlags &shader_pass_flags() {
    return g().pass_flags;
}
render_settings &settings() {
    return g().settings;
}
render_settings &caps() {
    return g().caps;
}
Array<u32> &shader_profiles() {
    return g().profiles;
}
u32 &frame_flag() {
    return g().frame_flag;
}

bool &instance_merger_switch() {
    // Lives outside Globals, so init and shutdown leave its value alone.
    static bool on = true;
    return on;
}

void set_missing_material_level(MissingMaterialLevel level) {
    g().missing_material = level;
}

MissingMaterialLevel missing_material_level() {
    // Reads the pointer directly instead of through g(), which would assert before init or after
    // shutdown.
    return globals ? globals->missing_material : MISSING_MATERIAL_ERROR;
}

void set_fallback_name(u32 key, u32 value) {
    set_pair(g().fallback_names, key, value);
}
u32 fallback_name(u32 key) {
    return pair_value(g().fallback_names, key);
}

void set_mip_skip(u32 category, u32 levels) {
    set_pair(g().mip_skips, category, levels);
}
u32 mip_skip(u32 category) {
    return pair_value(g().mip_skips, category);
}

void *find_texture(ResourceManager &resource_manager, IdString64 name) {
    static const IdString64 texture_type("texture");
    return resource_manager.get_void_ptr(texture_type, name);
}

u32 shader_profile_id(u32 index) {
    static const u32 ids[] = {IdString32("D3D_SM_3_0").id(), IdString32("D3D_SM_4_0").id(),
                              IdString32("D3D_SM_5_0").id()};
    return index < 3 ? ids[index] : 0;
}

} // namespace render_globals

namespace render_debug {

void register_switch(const char *name, const char *help) {
    Array<Switch> &switches = g().switches;
    const u32 id = IdString32(name).id();
    const u32 at = lower_bound(switches, id, &Switch::id);
    if (at < switches.size() && switches[at].id == id) return;
    switches.insert(switches.begin() + at, {id, name, help, 0});
}

// Use the pointer only until the next register_switch: an insertion can move the entries.
Switch *find_switch(u32 id) {
    Array<Switch> &switches = g().switches;
    const u32 at = lower_bound(switches, id, &Switch::id);
    return at < switches.size() && switches[at].id == id ? &switches[at] : nullptr;
}

} // namespace render_debug

} // namespace tarrowen
