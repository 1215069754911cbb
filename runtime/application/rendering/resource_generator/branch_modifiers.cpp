/*
 * Provides three modifiers that change how a generator run goes on: one renders one of two nested
 * modifier lists by conditions, one exchanges the resources behind two names, and one lets a name
 * refer to another name's resource. Loading turns the configuration into nested modifiers or pairs
 * of name ids; rendering looks these up again on each run. Swaps and aliases edit the context's
 * resource set itself, so they affect whatever later uses the same set.
 */
#include "application/rendering/resource_generator/branch_modifiers.h"

#include "application/rendering/resource_generator/generator_pass.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/sorted_search.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace resource_generator {

namespace {

// "<key>_modifiers", else "<key>".
ConstConfigItem branch_list(ConstConfigItem item, const char *primary, const char *fallback) {
    // Only a nil primary falls back: an empty "pass_modifiers" list still wins over a filled
    // "pass".
    const ConstConfigItem list = item[primary];
    return list.is_nil() ? item[fallback] : list;
}

// The member's key becomes first and its string value second, in the object's order. Anything but
// an object adds no pairs.
void load_pairs(ConstConfigItem object, Array<NamePair> &pairs) {
    if (object.type != ConstConfigItem::OBJECT) return;
    for (u32 i = 0; i < object.size(); ++i)
        pairs.push_back({IdString32(object.member_key(i)).id(), IdString32(object.member(i).c_str()).id()});
}

RenderResourceSet::Entry *find_entry(RenderResourceSet &set, u32 name) {
    // A binary search, so the entries must be sorted by name id. The result can equal the size
    // when every id is smaller, hence the bounds test before the entry is read.
    const u32 at = lower_bound_by_key(set.entries.data(), set.entries.size(), name,
                                      [](const RenderResourceSet::Entry &e) { return e.name.id(); });
    return at < set.entries.size() && set.entries[at].name.id() == name ? &set.entries[at] : nullptr;
}

RenderResourceSet::Entry *find_or_report(RenderResourceSet &set, u32 name, const char *what) {
    RenderResourceSet::Entry *e = find_entry(set, name);
    if (!e)
        report_missing(MISSING_RESOURCE, name,
                       temp_printf("%s names %s, which is not in the resource set; pair skipped", what,
                                   IdString32(name).to_string()));
    return e;
}

// Whether the scalar of the shading environment fits the condition's value.
bool scalar_fits(float v, ConstConfigItem wanted) {
    // A bool asks only whether the scalar exceeds 0.0001, so 0.5 fits true while 0 and negative
    // values fit false. Numbers must match exactly: 1 fits 1.0 but not 0.99.
    if (wanted.type == ConstConfigItem::BOOL) return (v > 0.0001f) == wanted.to_bool();
    if (wanted.type == ConstConfigItem::INTEGER) return v == float(wanted.to_integer());
    if (wanted.type == ConstConfigItem::FLOAT) return v == wanted.to_float();
    return false;
}

} // namespace

DynamicBranch::DynamicBranch(Allocator &a, ResourceGenerator *owner)
    : Modifier(DYNAMIC_BRANCH), generator(owner), render_settings_condition{nullptr, ConstConfigItem::NIL, 0},
      render_caps_condition{nullptr, ConstConfigItem::NIL, 0},
      shading_environment_condition{nullptr, ConstConfigItem::NIL, 0}, pass(a), fail(a) {}

void DynamicBranch::load(ConstConfigItem item, RenderResourceContext *resource_context,
                         RenderInterface &render_interface) {
    // Conditions are only stored here; holds evaluates them at every render, so the branch can
    // change between runs.
    render_settings_condition = item["render_settings"];
    render_caps_condition = item["render_caps"];
    shading_environment_condition = item["shading_environment"];
    const ConstConfigItem lists[2] = {branch_list(item, "pass_modifiers", "pass"),
                                      branch_list(item, "fail_modifiers", "fail")};
    // Same order as lists above: index 0 is pass, index 1 is fail.
    Array<Modifier *> *targets[2] = {&pass, &fail};
    for (u32 l = 0; l < 2; ++l)
        for (u32 i = 0; i < lists[l].size() && lists[l].type == ConstConfigItem::ARRAY; ++i)
            load_node(*generator, *targets[l], lists[l].element(i), resource_context, render_interface);
}

// Every condition must hold. Settings and caps are tested first, so the shader data is not looked
// at when they already fail; without environment conditions these two decide alone.
bool DynamicBranch::holds(const GeneratorContext &context) const {
    if (!render_settings::matches(render_globals::settings(), render_settings_condition) ||
        !render_settings::matches(render_globals::caps(), render_caps_condition))
        return false;
    const ConstConfigItem &environment = shading_environment_condition;
    if (environment.type != ConstConfigItem::OBJECT || environment.size() == 0) return true;
    const ShaderData *data = context.shader_data;
    if (!data) {
        report_missing(
            MISSING_SHADER_DATA, IdString32(environment.member_key(0)).id(),
            temp_printf("a dynamic_branch tests the shading environment variable %s in a run without "
                        "shading environment; fail list taken",
                        environment.member_key(0)));
        return false;
    }
    const ShaderClassRange scalars = data->classes[SHADER_SCALAR];
    for (u32 i = 0; i < environment.size(); ++i) {
        const i32 at = data->find(IdString32(environment.member_key(i)).id(), scalars.first, scalars.count);
        // A variable that is absent, or present but not a scalar, fails the condition without a
        // report.
        if (at < 0) return false;
        float v;
        memcpy(&v, data->value(u32(at)), 4);
        if (!scalar_fits(v, environment.member(i))) return false;
    }
    return true;
}

void DynamicBranch::render(RenderContext &render_context, u64 base_key, u32 *order_counter,
                           GeneratorContext &context) {
    // The conditions are evaluated once, before the loop, so nothing a modifier does can switch
    // lists halfway.
    for (Modifier *m : holds(context) ? pass : fail) {
        render_modifier(*m, render_context, base_key, order_counter, context, 0);
        // Advances once per modifier, on top of any change render_modifier makes, so the counter
        // must not be null.
        ++*order_counter;
    }
}

void ResourceSwap::load(ConstConfigItem item) {
    load_pairs(item["swaps"], pairs);
}

void ResourceSwap::render(GeneratorContext &context) {
    RenderResourceSet &set = *context.resource_set;
    // Pairs apply in order and see earlier swaps: with A=x, B=y, C=z, swapping A with B and then B
    // with C leaves A=y, B=z, C=x.
    for (const NamePair &p : pairs) {
        ErrorContextScope left("Left Resource", IdString32(p.first));
        ErrorContextScope right("Right Resource", IdString32(p.second));
        RenderResourceSet::Entry *a = find_or_report(set, p.first, "a resource_swap");
        RenderResourceSet::Entry *b = find_or_report(set, p.second, "a resource_swap");
        // Both names are looked up before this test, so a pair with two missing names reports
        // both.
        if (!a || !b) continue;
        // The resource moves with its ownership; the names stay where they are.
        const RenderResourceSet::Entry held = *a;
        a->resource = b->resource;
        a->created = b->created;
        a->external = b->external;
        b->resource = held.resource;
        b->created = held.created;
        b->external = held.external;
    }
}

void ResourceAlias::load(ConstConfigItem item) {
    load_pairs(item["alias"], pairs);
}

// For a pair, second names the existing resource and first the name that will refer to it. Each
// target is looked up anew because setting a name may change the entries, and a later pair can
// build on an alias made by an earlier one.
void ResourceAlias::render(GeneratorContext &context) {
    RenderResourceSet &set = *context.resource_set;
    for (const NamePair &p : pairs)
        if (RenderResourceSet::Entry *target = find_or_report(set, p.second, "a resource_alias"))
            set.set(IdString32(p.first), target->resource);
}

} // namespace resource_generator

} // namespace tarrowen
