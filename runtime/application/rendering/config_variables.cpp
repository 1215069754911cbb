/*
 * Changes and looks up named render settings and caps. The caller's name and value are copied into
 * a payload, which goes out as a render command, or straight to internal_set_config_variable when
 * rendering is disabled. That method finds the entry, assigns it from an item or from text, and
 * frees the copies. The interface itself is the allocator at both ends, so each payload must be
 * applied exactly once.
 */
#include "application/rendering/render_interface.h"

#include "engine/renderer/render_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdlib>
#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "RenderInterface";

// The length counts the terminator. Null stays null, which is how a payload marks a part it does
// not have.
char *copy_text(Allocator &a, const char *text) {
    if (!text) return nullptr;
    const u64 n = strlen(text) + 1;
    char *copy = static_cast<char *>(a.allocate(n, 1).pointer);
    memcpy(copy, text, n);
    return copy;
}

// assign_item passes the type of the incoming item, assign_text the kind of the existing entry, so
// the logged number can come from either of two enumerations.
void bad_type(u32 type) {
    logging::log(LOG_ERROR, CHANNEL,
                 temp_printf("Bad type for RenderInterface config variable: %i", i32(type)));
}

// A settings value takes over the setting; an array replaces the elements it has, the rest stay.
void assign_item(render_settings &table, render_settings::Value &value, const ConstConfigItem &v) {
    switch (v.type) {
    case ConstConfigItem::BOOL:
        value.set_bool(v.to_bool());
        return;
    case ConstConfigItem::INTEGER:
        value.set_float(float(v.to_integer()));
        return;
    case ConstConfigItem::FLOAT:
        value.set_float(v.to_float());
        return;
    case ConstConfigItem::STRING:
        value.set_string(table.allocator(), v.c_str());
        return;
    case ConstConfigItem::ARRAY:
        // A setting of three floats given five numbers takes the first three; given two, it keeps
        // its third. An element that is not a number is skipped and leaves the old one in place.
        // An array for a setting of another kind ends in the error below.
        if (value.kind == render_settings::FLOAT_ARRAY) {
            const u32 n = v.size() < value.floats->size() ? v.size() : value.floats->size();
            for (u32 i = 0; i < n; ++i) {
                const ConstConfigItem e = v.element(i);
                if (e.type == ConstConfigItem::FLOAT)
                    (*value.floats)[i] = e.to_float();
                else if (e.type == ConstConfigItem::INTEGER)
                    (*value.floats)[i] = float(e.to_integer());
            }
            return;
        }
        break;
    default:
        break;
    }
    bad_type(v.type);
}

void assign_text(render_settings &table, render_settings::Value &value, const char *text) {
    // The entry's present kind decides how the text is parsed. Only the exact text "true" gives
    // true, so "1" and "True" give false, and text that strtof cannot convert gives 0.
    switch (value.kind) {
    case render_settings::BOOL:
        value.set_bool(strcmp(text, "true") == 0);
        return;
    case render_settings::FLOAT:
        value.set_float(strtof(text, nullptr));
        return;
    case render_settings::STRING:
        value.set_string(table.allocator(), text);
        return;
    default:
        bad_type(value.kind);
    }
}

} // namespace

void RenderInterface::set_config_variable(const char *name, const char *text) {
    SetConfigVariablePayload p = {copy_text(*this, name), copy_text(*this, text), nullptr,
                                  SetConfigVariablePayload::SETTINGS};
    // Without a render thread the change is made at once, as the thread would have made it.
    if (rendering_enabled)
        send(RENDER_COMMAND_SET_CONFIG_VARIABLE, p);
    else
        internal_set_config_variable(p);
}

void RenderInterface::post_config_variable(const char *name, ConstConfigItem value, u32 target) {
    ConstConfigItem *copy = make_new<ConstConfigItem>(*this, value);
    SetConfigVariablePayload p = {copy_text(*this, name), nullptr, copy, target};
    if (rendering_enabled)
        send(RENDER_COMMAND_SET_CONFIG_VARIABLE, p);
    else
        internal_set_config_variable(p);
}

const render_settings::Value *RenderInterface::get_config_variable(u32 target, const char *name) {
    // The flush comes before the lookup. The result points into the live table rather than at a
    // copy, so later changes to the entry show through it.
    flush();
    render_settings &table =
        target == SetConfigVariablePayload::CAPS ? render_globals::caps() : render_globals::settings();
    const render_settings::Entry *e = render_settings::find(table, IdString32(name).id());
    return e ? &e->value : nullptr;
}

void RenderInterface::internal_set_config_variable(const SetConfigVariablePayload &p) {
    const bool caps = p.target == SetConfigVariablePayload::CAPS;
    render_settings &table = caps ? render_globals::caps() : render_globals::settings();
    render_settings::Entry *e = p.name ? render_settings::find(table, IdString32(p.name).id()) : nullptr;
    if (!e) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Could not find variable: `%s` in `%s`", p.name ? p.name : "",
                                 caps ? "RenderCaps" : "RenderSettings"));
    } else if (p.value) {
        assign_item(table, e->value, *p.value);
    } else if (p.text) {
        assign_text(table, e->value, p.text);
    }
    // The payload owns its copies, so they are released on every path, including an unknown name
    // and a payload with neither value nor text, which leaves the entry as it was.
    if (p.name) deallocate(p.name);
    if (p.text) deallocate(p.text);
    if (p.value) make_delete(*this, const_cast<ConstConfigItem *>(p.value));
}

} // namespace tarrowen
