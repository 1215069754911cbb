#include "application/flow/flow_nodes_text.h"

#include "application/application/application.h"
#include "application/flow/flow_slots.h"
#include "application/flow/flow_window_size.h"
#include "application/flow/runtime.h"
#include "application/world/world.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"

#include <cstdio>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::read_slot;
using flow::STRING_FIELD_SIZE;
using flow::text_at;
using flow::text_length;
using flow::write_slot;
using flow::write_text;

Application *application_of(const FlowContext *context) {
    return context->environment ? context->environment->application : nullptr;
}

void print(FlowContext *context, const u32 *data, u32) {
    char line[2 * STRING_FIELD_SIZE + 1];
    u32 length = 0;
    for (u32 k = 0; k < 2; ++k) {
        if (!connected(data[k])) continue;
        const u32 n = text_length(context, data[k]);
        memcpy(line + length, text_at(context, data[k]), n);
        length += n;
    }
    line[length] = 0;
    if (connected(data[0]) || connected(data[1])) logging::log(LOG_INFO, "Flow", line);
    const flow::FlowPortList *list = flow::port_list(data + 2, 0);
    if (list->count) flow::dispatch(context, list);
}

// "%g" texts as the C library writes them (NaN and the infinities included), cut to the field.
void write_xyz(const FlowContext *context, u32 slot, const Vector3 &v) {
    char text[STRING_FIELD_SIZE];
    snprintf(text, sizeof text, "X=%g Y=%g Z=%g", double(v.x), double(v.y), double(v.z));
    write_text(context, slot, text);
}

void vector_to_text(FlowContext *context, const u32 *data, u32) {
    write_xyz(context, data[1], read_slot<Vector3>(context, data[0]));
}

void number_to_text(FlowContext *context, const u32 *data, u32) {
    char text[STRING_FIELD_SIZE];
    snprintf(text, sizeof text, "%g", double(read_slot<float>(context, data[0])));
    write_text(context, data[1], text);
}

void quaternion_to_text(FlowContext *context, const u32 *data, u32) {
    write_xyz(context, data[1], math::euler_degrees(read_slot<Quaternion>(context, data[0])));
}

void bool_to_text(FlowContext *context, const u32 *data, u32) {
    write_text(context, data[1], flow::read_bool(context, data[0]) ? "true" : "false");
}

void id_to_text(FlowContext *context, const u32 *data, u32) {
    write_text(context, data[1], IdString64(read_slot<u64>(context, data[0])).to_string());
}

void text_to_id(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[0])) return;
    write_slot<u64>(context, data[1],
                    murmur_hash_64(text_at(context, data[0]), i32(text_length(context, data[0])), 0));
}

void number_to_vector(FlowContext *context, const u32 *data, u32) {
    const float n = read_slot<float>(context, data[0]);
    write_slot<Vector3>(context, data[1], Vector3{n, n, n});
}

void number_to_bool(FlowContext *context, const u32 *data, u32) {
    const float n = read_slot<float>(context, data[0]);
    write_slot<u32>(context, data[1], n < 0.0f || n > 0.0f);
}

void integer_to_number(FlowContext *context, const u32 *data, u32) {
    write_slot<float>(context, data[1], float(i32(read_slot<u32>(context, data[0]))));
}

void concatenate(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[0]) || !connected(data[1])) return;
    char text[2 * STRING_FIELD_SIZE];
    const u32 a = text_length(context, data[0]), b = text_length(context, data[1]);
    memcpy(text, text_at(context, data[0]), a);
    memcpy(text + a, text_at(context, data[1]), b);
    write_text(context, data[2], text, a + b);
}

template <bool EQUAL> void compare_texts(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[0]) || !connected(data[1])) return;
    const bool same = strncmp(text_at(context, data[0]), text_at(context, data[1]), STRING_FIELD_SIZE) == 0;
    write_slot<u32>(context, data[2], same == EQUAL);
}

void text_length_node(FlowContext *context, const u32 *data, u32) {
    if (connected(data[0])) write_slot<float>(context, data[1], float(text_length(context, data[0])));
}

void copy_text(FlowContext *context, const u32 *data, u32) {
    if (connected(data[0]))
        write_text(context, data[1], text_at(context, data[0]), text_length(context, data[0]));
}

// Two constants in the node data, copied to the outputs.
void position_and_rotation(FlowContext *context, const u32 *data, u32) {
    Vector3 position;
    Quaternion rotation;
    memcpy(&position, data, sizeof position);
    memcpy(&rotation, data + 3, sizeof rotation);
    write_slot<Vector3>(context, data[7], position);
    write_slot<Quaternion>(context, data[8], rotation);
}

void frame_time(FlowContext *context, const u32 *data, u32) {
    const World *world = context->environment ? context->environment->world : nullptr;
    if (world) write_slot<float>(context, data[0], world->scene_dt);
}

void time_since_launch(FlowContext *context, const u32 *data, u32) {
    if (const Application *a = application_of(context))
        write_slot<float>(context, data[0], float(a->total_time));
}

// Compiled data compares these names, so they stay those of the original target.
void platform(FlowContext *context, const u32 *data, u32) {
    write_text(context, data[0], "win32");
}

void build(FlowContext *context, const u32 *data, u32) {
    write_text(context, data[0], "release");
}

void source_platform(FlowContext *context, const u32 *data, u32) {
    if (const Application *a = application_of(context))
        write_text(context, data[0], a->settings_root()["source_platform"].c_str());
}

void resolution(FlowContext *context, const u32 *data, u32) {
    u32 width, height;
    flow::window_size(context, width, height);
    write_slot<float>(context, data[0], float(width));
    write_slot<float>(context, data[1], float(height));
}

void quit(FlowContext *context, const u32 *, u32) {
    if (Application *a = application_of(context)) a->quit = 1;
}

// Content may still hold these nodes; the flow goes on without them.
void removed_audio(FlowContext *, const u32 *, u32) {
    logging::log_error("Flow", "Support for Clavette has been removed.");
}

} // namespace

TriggerFunction text_trigger(u32 type) {
    switch (type) {
    case 1:
        return print;
    case 49:
        return vector_to_text;
    case 63:
        return number_to_text;
    case 148:
        return quaternion_to_text;
    case 147:
        return bool_to_text;
    case 267:
        return id_to_text;
    case 47:
        return text_to_id;
    case 138:
        return number_to_vector;
    case 139:
        return number_to_bool;
    case 140:
        return integer_to_number;
    case 149:
        return concatenate;
    case 234:
        return compare_texts<true>;
    case 235:
        return compare_texts<false>;
    case 236:
        return text_length_node;
    case 279:
        return copy_text;
    case 189:
        return position_and_rotation;
    case 66:
        return frame_time;
    case 261:
        return time_since_launch;
    case 262:
        return platform;
    case 263:
        return build;
    case 264:
        return source_platform;
    case 265:
        return resolution;
    case 260:
        return quit;
    case 33:
    case 38:
    case 40:
    case 45:
        return removed_audio;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
