/*
 * Answers named conditions from the render settings, the render caps and the active shader
 * profiles. The two add functions put entries at the front of a list, each pairing a name id with
 * a function and the global table it reads. The condition functions receive that table as a plain
 * pointer and cast it back, so function and table must be paired correctly. The tables are read at
 * evaluation time, so later changes to them show in the results.
 */
#include "engine/renderer/shader_conditions.h"

#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

namespace shader_conditions {

namespace {

// The float as a truncated 32-bit integer; what cannot be one (NaN, out of range) gives the
// processor's "integer indefinite" value.
u32 truncated(float f) {
    // Written as a negated range test because NaN fails both comparisons; converting such values
    // directly would be undefined. In range, -1.5 becomes -1, which is 0xFFFFFFFF.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0x80000000u;
    return u32(i32(f));
}

void insert_front(Array<ConditionFunctionEntry> &entries, const ConditionFunctionEntry *first, u32 count) {
    // Going backwards keeps the given order: for a, b, c it inserts c, then b, then a, each at the
    // front.
    for (u32 i = count; i-- > 0;)
        entries.insert(entries.begin(), first[i]);
}

} // namespace

u32 setting_is_true(const u32 *arguments, u32 count, void *table) {
    const render_settings &settings = *static_cast<const render_settings *>(table);
    // The first argument that fails decides the result; with no arguments the result is 1.
    for (u32 i = 0; i < count; ++i) {
        const render_settings::Entry *e = render_settings::find(settings, arguments[i]);
        if (!e || e->value.kind != render_settings::BOOL || !e->value.b) return 0;
    }
    return 1;
}

u32 setting_equals(const u32 *arguments, u32 count, void *table) {
    if (count < 2) return 0;
    const render_settings::Entry *e =
        render_settings::find(*static_cast<const render_settings *>(table), arguments[0]);
    if (!e) return 0;
    if (e->value.kind == render_settings::STRING)
        return IdString32(e->value.string->c_str()).id() == arguments[1];
    // The fraction is lost before comparing, so a setting of 2.9 equals the argument 2.
    if (e->value.kind == render_settings::FLOAT) return truncated(e->value.f) == arguments[1];
    return 0;
}

u32 on_profile(const u32 *arguments, u32 count, void *profiles) {
    const Array<u32> &active = *static_cast<const Array<u32> *>(profiles);
    // One match is enough, unlike setting_is_true, which needs them all. Without arguments or
    // active profiles the result is 0.
    for (u32 i = 0; i < count; ++i) {
        for (u32 index : active) {
            if (arguments[i] == render_globals::shader_profile_id(index)) return 1;
        }
    }
    return 0;
}

void add_render_conditions(Array<ConditionFunctionEntry> &entries) {
    render_settings *settings = &render_globals::settings();
    render_settings *caps = &render_globals::caps();
    const ConditionFunctionEntry set[] = {
        {IdString32("render_setting").id(), setting_is_true, settings},
        {IdString32("render_setting_equal").id(), setting_equals, settings},
        {IdString32("render_cap").id(), setting_is_true, caps},
        {IdString32("render_cap_equal").id(), setting_equals, caps},
        {IdString32("on_profile").id(), on_profile, &render_globals::shader_profiles()},
    };
    // The count must be kept equal to the number of elements in `set`.
    insert_front(entries, set, 5);
}

void add_cap_conditions(Array<ConditionFunctionEntry> &entries) {
    render_settings *caps = &render_globals::caps();
    const ConditionFunctionEntry set[] = {
        {IdString32("render_cap").id(), setting_is_true, caps},
        {IdString32("render_cap_equal").id(), setting_equals, caps},
        {IdString32("on_profile").id(), on_profile, &render_globals::shader_profiles()},
    };
    insert_front(entries, set, 3);
}

} // namespace shader_conditions

} // namespace tarrowen
