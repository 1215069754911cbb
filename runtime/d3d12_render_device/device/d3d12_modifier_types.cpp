/*
 * Turns the "actions" arrays of three render configuration modifiers into fixed-size Action
 * entries at load, and those entries into device records in a render context's command stream at
 * render. TypeOf joins a name, a parse function and a write function into one registry record:
 * load runs parse_with, render runs write_all, and the Actions array in user_data carries the
 * result between them. Mistakes in the configuration's words are found at load and mark the entry
 * broken, so render skips it. Resources are looked up anew at each render, so a missing one is
 * found only there and is logged once per action.
 */
#include "d3d12_render_device/device/d3d12_modifier_types.h"

#include "application/rendering/resource_generator/resource_generator.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace d3d12_modifier_types {

namespace {

const char *const ACTIONS_CHANNEL = "render configuration";

// One row of a word table. Lookup is linear and case-sensitive, and the values go into the records
// without further translation.
struct NamedValue {
    const char *name;
    u32 value;
};

// The numbers are those of D3D12_RESOURCE_STATES, so an OR of rows is a valid state mask.
// "generic_read" is itself a union: 0x1 + 0x2 + 0x40 + 0x80 + 0x200 + 0x800 = 0xAC3. "common" is 0
// and adds nothing beside another state.
const NamedValue STATE_NAMES[] = {
    {"common", 0x0},
    {"render_target", 0x4},
    {"unordered_access", 0x8},
    {"depth_write", 0x10},
    {"depth_read", 0x20},
    {"non_pixel_shader_resource", 0x40},
    {"pixel_shader_resource", 0x80},
    {"stream_out", 0x100},
    {"indirect_argument", 0x200},
    {"copy_dest", 0x400},
    {"copy_source", 0x800},
    {"resolve_dest", 0x1000},
    {"resolve_source", 0x2000},
    {"generic_read", 0xAC3},
};
// Fences and copies number their queues differently: "dma" is 2 here but COPY_ON_DMA, 0, for a
// copy. The two tables cannot stand in for each other.
const NamedValue FENCE_QUEUES[] = {{"graphics", 0}, {"compute", 1}, {"dma", 2}};
const NamedValue COPY_QUEUES[] = {
    {"graphics", COPY_ON_GRAPHICS}, {"dma", COPY_ON_DMA}, {"compute", COPY_ON_COMPUTE}};
// The bits match D3D12's begin-only and end-only barrier flags, the two halves of a split barrier.
const NamedValue BARRIER_FLAG_NAMES[] = {{"begin", 0x1}, {"end", 0x2}};
// 0x1 and 0x2 change nothing on this device.
const NamedValue COPY_FLAG_NAMES[] = {{"async", 0x1},
                                      {"no_overwrite", 0x2},
                                      {"buffer_region", COPY_BUFFER_REGION},
                                      {"resummarize_htile", COPY_RESUMMARIZE},
                                      {"resolve_source", COPY_TO_INTERMEDIATE}};

// On a miss `value` keeps what it held. The queue lookups depend on this: an unknown or absent
// queue word leaves the 0 of the cleared action, which is graphics for a fence and DMA for a copy.
template <u32 N> bool table_value(const NamedValue (&table)[N], const char *name, u32 &value) {
    for (const NamedValue &e : table)
        if (strcmp(e.name, name) == 0) {
            value = e.value;
            return true;
        }
    return false;
}

// Cuts the text to 31 characters and a terminator. Only messages use it; ids are hashed from the
// full string, so two long names with the same beginning still stay apart.
void keep_text(Action &a, u32 slot, const char *name) {
    snprintf(a.text[slot], NAME_TEXT, "%s", name);
}

// The text of a name id the action holds.
const char *name_text(const Action &a, u32 name) {
    // names[i] and text[i] are filled side by side by read_names. A copy has a name_count of 0, so
    // it falls through to slots 0 and 1, where parse_copy keeps its source and destination.
    for (u32 i = 0; i < a.name_count; ++i)
        if (a.names[i] == name) return a.text[i];
    if (a.kind == COPY) return name == a.source ? a.text[0] : a.text[1];
    return "?";
}

void action_error(const char *type, u32 index, const char *what) {
    logging::log(LOG_ERROR, ACTIONS_CHANNEL, temp_printf("%s action %u: %s", type, index, what));
}

// An action that can do nothing right: named once at load and never written.
void reject(const char *type, u32 index, const char *what, Action &a) {
    action_error(type, index, what);
    a.broken = 1;
}

// The strings of an array into the action's names, at most MAX_NAMES.
void read_names(const char *type, u32 index, ConstConfigItem list, Action &a) {
    a.name_count = 0;
    const u32 n = list.size();
    if (n > MAX_NAMES)
        action_error(type, index, temp_printf("%u names, only the first %u are used", n, u32(MAX_NAMES)));
    // The bound is on names kept, not on elements seen: an element that is no string is passed
    // over without using a slot, so names and texts stay dense. ["a", 3, "b"] gives name_count 2
    // with "b" in slot 1.
    for (u32 i = 0; i < n && a.name_count < MAX_NAMES; ++i) {
        const ConstConfigItem e = list.element(i);
        if (e.type != ConstConfigItem::STRING) continue;
        keep_text(a, a.name_count, e.c_str());
        a.names[a.name_count++] = IdString32(e.c_str()).id();
    }
}

// The OR of the names' table values; a name outside the table breaks the action.
template <u32 N>
u32 read_mask(const char *type, u32 index, const char *key, ConstConfigItem list,
              const NamedValue (&table)[N], Action &a) {
    u32 mask = 0;
    // The loop goes on after an unknown word, so each wrong word of the list gets its own message.
    // The mask returned then still holds the known words, but `broken` keeps it from being
    // written.
    for (u32 i = 0; i < list.size(); ++i) {
        const ConstConfigItem e = list.element(i);
        const char *name = e.c_str();
        u32 v = 0;
        if (table_value(table, name, v)) {
            mask |= v;
        } else {
            reject(type, index,
                   temp_printf("\"%s\" is no name of \"%s\"; the action writes nothing", name, key), a);
        }
    }
    return mask;
}

void parse_fence(u32 index, ConstConfigItem e, Action &a) {
    const char *type = "fence_control";
    // "write" wins when both arrays are present. An empty array still sets the kind, so such an
    // action writes a record with a count of 0.
    if (e["write"].type == ConstConfigItem::ARRAY) {
        read_names(type, index, e["write"], a);
        a.kind = FENCE_WRITE;
    } else if (e["wait"].type == ConstConfigItem::ARRAY) {
        read_names(type, index, e["wait"], a);
        a.kind = FENCE_WAIT;
    }
    table_value(FENCE_QUEUES, e["queue"].c_str(), a.queue); // another string keeps the queue
    if (a.kind == NO_KIND)
        reject(type, index, "neither \"write\" nor \"wait\"; the action writes nothing", a);
}

void parse_barrier(u32 index, ConstConfigItem e, Action &a) {
    const char *type = "resource_barrier";
    if (e["transition"].type == ConstConfigItem::ARRAY) {
        read_names(type, index, e["transition"], a);
        a.kind = TRANSITION;
    }
    // Tested after "transition" so that it overrides it: an entry with both becomes a flush, and
    // the names already read are left out of its record. The test is only for presence, so the
    // value given to "flush" does not matter.
    if (!e["flush"].is_nil()) a.kind = FLUSH;
    // The masks are read for a flush too, although its record does not carry them, so a misspelled
    // state or flag breaks a flush as well.
    if (e["states"].type == ConstConfigItem::ARRAY)
        a.states = read_mask(type, index, "states", e["states"], STATE_NAMES, a);
    if (e["xbox_states"].type == ConstConfigItem::ARRAY)
        a.xbox_states = read_mask(type, index, "xbox_states", e["xbox_states"], STATE_NAMES, a);
    if (e["flags"].type == ConstConfigItem::ARRAY)
        a.flags = read_mask(type, index, "flags", e["flags"], BARRIER_FLAG_NAMES, a);
    if (a.kind == NO_KIND)
        reject(type, index, "neither \"transition\" nor \"flush\"; the action writes nothing", a);
}

void parse_copy(u32 index, ConstConfigItem e, Action &a) {
    const char *type = "d3d12_copy_control";
    // The source alone decides the kind; without it the action is rejected below whatever else it
    // holds.
    if (e["source"].type == ConstConfigItem::STRING) {
        a.source = IdString32(e["source"].c_str()).id();
        keep_text(a, 0, e["source"].c_str());
        a.kind = COPY;
    }
    if (e["dest"].type == ConstConfigItem::STRING) {
        a.dest = IdString32(e["dest"].c_str()).id();
        keep_text(a, 1, e["dest"].c_str());
    }
    const ConstConfigItem mips = e["mips"];
    if (mips.type == ConstConfigItem::ARRAY) {
        if (mips.size() > MAX_MIPS)
            action_error(type, index,
                         temp_printf("%u mips, only the first %u are used", mips.size(), u32(MAX_MIPS)));
        // An absent "mips" leaves mip_count at 0. The bound on mip_count also keeps the writes
        // inside the fixed array when the list is longer than MAX_MIPS.
        for (u32 i = 0; i < mips.size() && a.mip_count < MAX_MIPS; ++i)
            a.mips[a.mip_count++] = u32(mips.element(i).to_integer());
    }
    table_value(COPY_QUEUES, e["queue"].c_str(), a.queue);
    if (e["flags"].type == ConstConfigItem::ARRAY)
        a.flags = read_mask(type, index, "flags", e["flags"], COPY_FLAG_NAMES, a);
    // Has to follow the flags, because COPY_TO_INTERMEDIATE is what excuses a missing destination.
    // An id of 0 stands for no destination, here and in write_copy.
    if (a.kind == NO_KIND)
        reject(type, index, "no \"source\"; the action writes nothing", a);
    else if (a.dest == 0 && !(a.flags & COPY_TO_INTERMEDIATE)) {
        action_error(type, index,
                     "neither \"dest\" nor the flag \"resolve_source\"; the action writes nothing");
        a.broken = 1;
    }
}

// A record's kind in the stream is this base plus the action's Kind, so a TRANSITION is base + 9.
// The cast holds only if the context's device is a D3D12RenderDevice.
u32 command_base(const resource_generator::GeneratorContext &context) {
    return context.device ? static_cast<D3D12RenderDevice *>(context.device)->device_command_base
                          : u32(RecordingState::DEVICE_KINDS);
}

// A name's resource, or null with one error for the action.
const RenderResource *find_resource(const char *type, u32 index, Action &a, u32 name,
                                    const resource_generator::GeneratorContext &context) {
    // A context without a resource set counts as a missing resource. `reported` is cleared only
    // when the action is parsed again, so the error does not repeat at every render.
    const RenderResource *r = context.resource_set ? context.resource_set->find(IdString32(name)) : nullptr;
    if (!r && !a.reported) {
        a.reported = 1;
        action_error(type, index,
                     temp_printf("%s is not a resource of the configuration; the action writes nothing",
                                 name_text(a, name)));
    }
    return r;
}

// The device's instance of a named render target, or null with one error for the action.
const RenderTargetDescription *find_target(const char *type, u32 index, Action &a, u32 name,
                                           const resource_generator::GeneratorContext &context) {
    const RenderResource *r = find_resource(type, index, a, name, context);
    if (!r) return nullptr;
    // The type test must come before the cast below: only a resource of these three kinds is taken
    // as a RenderTargetDescription. Any other kind, or a context without a device, gives null.
    const bool target = r->type == RenderResource::RENDER_TARGET ||
                        r->type == RenderResource::DEPENDENT_RENDER_TARGET ||
                        r->type == RenderResource::BACK_BUFFER;
    const RenderTargetDescription *t =
        target && context.device ? context.device->find_render_target(
                                       *reinterpret_cast<const RenderTargetDescription *>(r), NO_SWAP_CHAIN)
                                 : nullptr;
    // Shares `reported` with find_resource, so an action logs one error in all, whichever of its
    // names fails first and for whichever reason.
    if (!t && !a.reported) {
        a.reported = 1;
        action_error(type, index,
                     temp_printf("%s is not a render target; the action writes nothing", name_text(a, name)));
    }
    return t;
}

void write_fence(const char *type, u32 index, Action &a, RenderContext &rc,
                 const resource_generator::GeneratorContext &context) {
    // The payload is completed here before any stream space is taken, so the early return on a
    // missing name leaves no partial record. Unused handles stay 0, and name_count never exceeds
    // the array because read_names caps it.
    FencePayload f = {};
    for (u32 i = 0; i < a.name_count; ++i) {
        const RenderResource *r = find_resource(type, index, a, a.names[i], context);
        if (!r) return;
        f.handles[i] = r->handle;
    }
    f.count = a.name_count;
    f.queue = a.queue;
    memcpy(rc.stream.write(command_base(context) + a.kind, sizeof f, 4), &f, sizeof f);
}

void write_barrier(const char *type, u32 index, Action &a, RenderContext &rc,
                   const resource_generator::GeneratorContext &context) {
    BarrierPayload b = {};
    // Only a transition fills the payload. A flush sends the same 48 bytes as zeros, so both kinds
    // have one record size.
    if (a.kind == TRANSITION) {
        for (u32 i = 0; i < a.name_count; ++i) {
            const RenderTargetDescription *t = find_target(type, index, a, a.names[i], context);
            if (!t) return;
            b.handles[i] = t->resource.handle;
        }
        b.count = a.name_count;
        b.states = a.states;
        b.xbox_states = a.xbox_states;
        b.flags = a.flags;
    }
    memcpy(rc.stream.write(command_base(context) + a.kind, sizeof b, 4), &b, sizeof b);
}

void write_copy(const char *type, u32 index, Action &a, RenderContext &rc,
                const resource_generator::GeneratorContext &context) {
    CopyPayload c = {};
    c.source = find_target(type, index, a, a.source, context);
    if (!c.source) return;
    // A destination that is named but not found drops the whole copy; a null one reaches the
    // record only when none was named, which parse_copy allows only with COPY_TO_INTERMEDIATE.
    if (a.dest) {
        c.dest = find_target(type, index, a, a.dest, context);
        if (!c.dest) return;
    }
    memcpy(c.mips, a.mips, sizeof c.mips);
    c.mip_count = a.mip_count;
    c.queue = a.queue;
    c.flags = a.flags;
    // Aligned to 8 because the payload holds pointers, unlike the all-u32 fence and barrier
    // records. The target descriptions are not copied, so they must live until the record has been
    // read.
    memcpy(rc.stream.write(command_base(context) + COPY, sizeof c, 8), &c, sizeof c);
}

using ParseAction = void (*)(u32 index, ConstConfigItem e, Action &a);
using WriteAction = void (*)(const char *type, u32 index, Action &a, RenderContext &rc,
                             const resource_generator::GeneratorContext &context);

// The allocator serves both the Actions object and its elements, so destroy_actions must be given
// the same one.
void *create_actions(Allocator &a) {
    return make_new<Actions>(a, a);
}
void destroy_actions(Allocator &a, void *instance) {
    make_delete(a, static_cast<Actions *>(instance));
}

void parse_with(Actions &actions, ConstConfigItem modifier, ParseAction parse_one) {
    const ConstConfigItem list = modifier["actions"];
    if (list.type != ConstConfigItem::ARRAY) return;
    // Entries keep their positions in the configuration, so the index in a message is the
    // element's place in "actions". The clearing gives every parser its defaults, and an element
    // that is no object stays NO_KIND, which write_all skips without a message.
    actions.resize(list.size());
    for (u32 i = 0; i < list.size(); ++i) {
        Action &a = actions[i];
        memset(&a, 0, sizeof a);
        const ConstConfigItem e = list.element(i);
        if (e.type == ConstConfigItem::OBJECT) parse_one(i, e, a);
    }
}

// Execute: one range holding a record per usable action; nothing for an empty list.
void write_all(const char *type, Actions &actions, RenderContext &rc, u64 sort_key,
               const resource_generator::GeneratorContext &context, WriteAction write_one) {
    if (actions.empty()) return;
    // The range is opened even when no action turns out usable and is then empty. A write that
    // fails leaves out its own record; the others still go into the same range under the same sort
    // key.
    rc.begin_commands(sort_key);
    for (u32 i = 0; i < actions.size(); ++i) {
        Action &a = actions[i];
        if (!a.broken && a.kind != NO_KIND) write_one(type, i, a, rc, context);
    }
    rc.end_commands();
}

// The functions are template arguments so that load and render are plain static functions, as the
// registry's record takes them. The name is passed as a function because a string literal cannot
// be a template argument.
template <const char *(*Name)(), ParseAction Parse, WriteAction Write> struct TypeOf {
    static void load(resource_generator::ExtensionLoadParams *p) {
        parse_with(*static_cast<Actions *>(p->user_data), *p->item, Parse);
    }
    static void render(resource_generator::ExtensionRenderParams *p) {
        write_all(Name(), *static_cast<Actions *>(p->user_data), *p->render_context, p->sort_key, *p->context,
                  Write);
    }
    static resource_generator::ModifierTypeRecord record() {
        return {Name, create_actions, destroy_actions, load, nullptr, render};
    }
};

// parse_fence repeats this word for its load messages, while render messages come from here; they
// must change together. The same holds for the other two types.
const char *fence_name() {
    return "fence_control";
}
const char *barrier_name() {
    return "resource_barrier";
}
const char *copy_name() {
    return "d3d12_copy_control";
}

} // namespace

bool state_value(const char *name, u32 &value) {
    return table_value(STATE_NAMES, name, value);
}
bool barrier_flag_value(const char *name, u32 &value) {
    return table_value(BARRIER_FLAG_NAMES, name, value);
}
bool copy_flag_value(const char *name, u32 &value) {
    return table_value(COPY_FLAG_NAMES, name, value);
}

// Fills the actions without going through the registry. An unknown type leaves them as they were,
// and so does a modifier whose "actions" is not an array.
void parse(const char *type, Actions &actions, ConstConfigItem modifier) {
    if (strcmp(type, fence_name()) == 0)
        parse_with(actions, modifier, parse_fence);
    else if (strcmp(type, barrier_name()) == 0)
        parse_with(actions, modifier, parse_barrier);
    else if (strcmp(type, copy_name()) == 0)
        parse_with(actions, modifier, parse_copy);
}

void register_types() {
    resource_generator::register_modifier_type(TypeOf<fence_name, parse_fence, write_fence>::record());
    resource_generator::register_modifier_type(TypeOf<barrier_name, parse_barrier, write_barrier>::record());
    resource_generator::register_modifier_type(TypeOf<copy_name, parse_copy, write_copy>::record());
}

} // namespace d3d12_modifier_types

} // namespace tarrowen
