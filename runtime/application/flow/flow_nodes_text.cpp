/*
 * Runs the flow nodes that convert values, work on texts and report facts about the application. A
 * trigger gets the flow context and the compiled words of its node; word() finds the place of a
 * named input or output there, and that word holds the slot that read_slot, write_slot or
 * write_text then uses. Results stay in the slots for later nodes to read, and the functions keep
 * no state of their own between calls. Print alone passes control on by dispatching an out list;
 * the others just return. text_trigger ties a node type to its function.
 */
#include "application/flow/flow_nodes_text.h"

#include "application/application/application.h"
#include "application/flow/flow_node_kinds.h"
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
using flow::lists_at;
using flow::read_slot;
using flow::STRING_FIELD_SIZE;
using flow::text_at;
using flow::text_length;
using flow::word;
using flow::write_slot;
using flow::write_text;
namespace kinds = flow::kinds;

// Null when the flow runs without an environment, so callers test the result and leave their
// output as it was.
Application *application_of(const FlowContext *context) {
    return context->environment ? context->environment->application : nullptr;
}

// Joins the connected texts into one log line, then continues the flow. An unconnected text is
// skipped, not treated as a reason to stop: with just b connected, the line is b alone. The out
// list is dispatched whether or not anything was logged.
void print(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::PRINT;
    // Room for two full text fields and the terminator that is added after the loop, since the
    // copied pieces bring none.
    char line[2 * STRING_FIELD_SIZE + 1];
    u32 length = 0;
    // The two texts stand in words after one another.
    static_assert(word(K, "b") == word(K, "a") + 1);
    // Walks from the word of a to the word of b, which is why the assertion above demands that
    // they are neighbours; a word between them would be read as a text slot.
    for (u32 k = word(K, "a"); k <= word(K, "b"); ++k) {
        if (!connected(data[k])) continue;
        const u32 n = text_length(context, data[k]);
        memcpy(line + length, text_at(context, data[k]), n);
        length += n;
    }
    line[length] = 0;
    // Connection decides, not length: two connected but empty texts still log an empty line, while
    // a node with no text connected logs nothing.
    if (connected(data[word(K, "a")]) || connected(data[word(K, "b")])) logging::log(LOG_INFO, "Flow", line);
    const flow::FlowPortList *list = flow::port_list(data + lists_at(K), 0);
    if (list->count) flow::dispatch(context, list);
}

// "%g" texts as the C library writes them (NaN and the infinities included), cut to the field.
void write_xyz(const FlowContext *context, u32 slot, const Vector3 &v) {
    // snprintf ends the text within the buffer even when it has to cut it. The vector (1, 2.5, 0)
    // becomes "X=1 Y=2.5 Z=0"; "%g" keeps six significant digits, so 1234567 is written as
    // 1.23457e+06.
    char text[STRING_FIELD_SIZE];
    snprintf(text, sizeof text, "X=%g Y=%g Z=%g", double(v.x), double(v.y), double(v.z));
    write_text(context, slot, text);
}

void vector_to_text(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::VECTOR3_TO_TEXT;
    write_xyz(context, data[word(K, "output")], read_slot<Vector3>(context, data[word(K, "value")]));
}

void number_to_text(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::NUMBER_TO_TEXT;
    char text[STRING_FIELD_SIZE];
    snprintf(text, sizeof text, "%g", double(read_slot<float>(context, data[word(K, "value")])));
    write_text(context, data[word(K, "output")], text);
}

// Writes the rotation as Euler angles in degrees in the same X, Y, Z form as a vector, not as the
// four quaternion components.
void quaternion_to_text(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::QUATERNION_TO_TEXT;
    write_xyz(context, data[word(K, "output")],
              math::euler_degrees(read_slot<Quaternion>(context, data[word(K, "value")])));
}

void bool_to_text(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::BOOL_TO_TEXT;
    write_text(context, data[word(K, "output")],
               flow::read_bool(context, data[word(K, "value")]) ? "true" : "false");
}

void id_to_text(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::ID_TO_TEXT;
    write_text(context, data[word(K, "output")],
               IdString64(read_slot<u64>(context, data[word(K, "value")])).to_string());
}

// An unconnected text leaves the output untouched, so no hash of an empty text appears there. The
// seed 0 is part of the id: another seed would give different ids for the same text.
void text_to_id(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TEXT_TO_ID;
    if (!connected(data[word(K, "value")])) return;
    write_slot<u64>(context, data[word(K, "output")],
                    murmur_hash_64(text_at(context, data[word(K, "value")]),
                                   i32(text_length(context, data[word(K, "value")])), 0));
}

// Spreads one number over all three components, as for a uniform scale: 2 gives (2, 2, 2).
void number_to_vector(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::NUMBER_TO_VECTOR3;
    const float n = read_slot<float>(context, data[word(K, "value")]);
    write_slot<Vector3>(context, data[word(K, "output")], Vector3{n, n, n});
}

void number_to_bool(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::NUMBER_TO_BOOL;
    const float n = read_slot<float>(context, data[word(K, "value")]);
    // NaN fails both comparisons and gives 0, where a test for "not equal to zero" would give 1.
    // Negative zero also gives 0; -0.5 and 0.5 give 1.
    write_slot<u32>(context, data[word(K, "output")], n < 0.0f || n > 0.0f);
}

void integer_to_number(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::INTEGER_TO_NUMBER;
    // The slot is read as unsigned bits and turned signed before the conversion: 0xFFFFFFFF
    // becomes -1, not 4294967295. Integers beyond 2^24 may be rounded, as 16777217 becomes
    // 16777216.
    write_slot<float>(context, data[word(K, "output")],
                      float(i32(read_slot<u32>(context, data[word(K, "value")]))));
}

// Needs both inputs, unlike print: with one missing, the output keeps its earlier text instead of
// taking the other half.
void concatenate(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::CONCATENATE_TEXT;
    if (!connected(data[word(K, "a")]) || !connected(data[word(K, "b")])) return;
    char text[2 * STRING_FIELD_SIZE];
    const u32 a = text_length(context, data[word(K, "a")]), b = text_length(context, data[word(K, "b")]);
    memcpy(text, text_at(context, data[word(K, "a")]), a);
    memcpy(text + a, text_at(context, data[word(K, "b")]), b);
    // The joined bytes carry no terminator, so the length must be passed along: "ab" and "cde"
    // give 2 + 3 = 5.
    write_text(context, data[word(K, "output")], text, a + b);
}

static_assert(flow::same_words(kinds::TEXT_EQUAL, kinds::TEXT_NOT_EQUAL));
// Serves both the equal and the not-equal node, which is why their words must match. With an input
// missing neither variant writes, so "not equal" does not turn true just because there is nothing
// to compare.
template <bool EQUAL> void compare_texts(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TEXT_EQUAL;
    if (!connected(data[word(K, "a")]) || !connected(data[word(K, "b")])) return;
    // The limit keeps the comparison inside the fields even if a text fills its field without a
    // terminator.
    const bool same = strncmp(text_at(context, data[word(K, "a")]), text_at(context, data[word(K, "b")]),
                              STRING_FIELD_SIZE) == 0;
    write_slot<u32>(context, data[word(K, "output")], same == EQUAL);
}

// The count goes out as a float, the form in which the number nodes here read their input.
void text_length_node(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TEXT_LENGTH;
    if (connected(data[word(K, "value")]))
        write_slot<float>(context, data[word(K, "output")],
                          float(text_length(context, data[word(K, "value")])));
}

void copy_text(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::COPY_TEXT;
    if (connected(data[word(K, "value")]))
        write_text(context, data[word(K, "output")], text_at(context, data[word(K, "value")]),
                   text_length(context, data[word(K, "value")]));
}

// Two constants in the node data, copied to the outputs.
void position_and_rotation(FlowContext *context, const u32 *data, u32) {
    // Here the first words of the data are the values themselves, not slots. Each name occurs
    // twice in the layout: the plain lookup finds the constant, the lookup with 1 finds the word
    // with the output slot.
    constexpr auto &K = kinds::POSITION_AND_ROTATION;
    Vector3 position;
    Quaternion rotation;
    // The position is taken from the very start of the data, so it has to remain the first entry
    // of this node's layout.
    memcpy(&position, data, sizeof position);
    memcpy(&rotation, data + word(K, "rotation"), sizeof rotation);
    write_slot<Vector3>(context, data[word(K, "position", 1)], position);
    write_slot<Quaternion>(context, data[word(K, "rotation", 1)], rotation);
}

void frame_time(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::FRAME_TIME;
    // The time step belongs to the world; a flow without one keeps the last value in the output.
    const World *world = context->environment ? context->environment->world : nullptr;
    if (world) write_slot<float>(context, data[word(K, "output")], world->scene_dt);
}

void time_since_launch(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TIME_SINCE_LAUNCH;
    if (const Application *a = application_of(context))
        write_slot<float>(context, data[word(K, "output")], float(a->total_time));
}

// Compiled data compares these names, so they stay those of the original target.
void platform(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::PLATFORM;
    write_text(context, data[word(K, "output")], "win32");
}

void build(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::BUILD;
    write_text(context, data[word(K, "output")], "release");
}

// Looks the name up in the application settings at each trigger, while platform above answers with
// a constant.
void source_platform(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SOURCE_PLATFORM;
    if (const Application *a = application_of(context))
        write_text(context, data[word(K, "output")], a->settings_root()["source_platform"].c_str());
}

void resolution(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::RESOLUTION;
    // Neither variable has a starting value, so window_size has to fill both on every path.
    u32 width, height;
    flow::window_size(context, width, height);
    write_slot<float>(context, data[word(K, "width")], float(width));
    write_slot<float>(context, data[word(K, "height")], float(height));
}

// Raises a flag and returns; nothing is shut down inside the trigger.
void quit(FlowContext *context, const u32 *, u32) {
    if (Application *a = application_of(context)) a->quit = 1;
}

// Content may still hold these nodes; the flow goes on without them.
void removed_audio(FlowContext *, const u32 *, u32) {
    // Logs on each trigger and touches neither slots nor out lists.
    logging::log_error("Flow", "Support for Clavette has been removed.");
}

} // namespace

// The case labels are compile-time constants, so two kinds that share a type number within this
// switch fail to compile.
TriggerFunction text_trigger(u32 type) {
    switch (type) {
    case kinds::PRINT.type:
        return print;
    case kinds::VECTOR3_TO_TEXT.type:
        return vector_to_text;
    case kinds::NUMBER_TO_TEXT.type:
        return number_to_text;
    case kinds::QUATERNION_TO_TEXT.type:
        return quaternion_to_text;
    case kinds::BOOL_TO_TEXT.type:
        return bool_to_text;
    case kinds::ID_TO_TEXT.type:
        return id_to_text;
    case kinds::TEXT_TO_ID.type:
        return text_to_id;
    case kinds::NUMBER_TO_VECTOR3.type:
        return number_to_vector;
    case kinds::NUMBER_TO_BOOL.type:
        return number_to_bool;
    case kinds::INTEGER_TO_NUMBER.type:
        return integer_to_number;
    case kinds::CONCATENATE_TEXT.type:
        return concatenate;
    case kinds::TEXT_EQUAL.type:
        return compare_texts<true>;
    case kinds::TEXT_NOT_EQUAL.type:
        return compare_texts<false>;
    case kinds::TEXT_LENGTH.type:
        return text_length_node;
    case kinds::COPY_TEXT.type:
        return copy_text;
    case kinds::POSITION_AND_ROTATION.type:
        return position_and_rotation;
    case kinds::FRAME_TIME.type:
        return frame_time;
    case kinds::TIME_SINCE_LAUNCH.type:
        return time_since_launch;
    case kinds::PLATFORM.type:
        return platform;
    case kinds::BUILD.type:
        return build;
    case kinds::SOURCE_PLATFORM.type:
        return source_platform;
    case kinds::RESOLUTION.type:
        return resolution;
    case kinds::QUIT.type:
        return quit;
    // The removed node types are matched by bare number and share one handler, so they get a
    // logged message instead of the null that unknown types get.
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
