/*
 * Does float arithmetic, comparisons, rounding and trigonometry on Flow slots. For most nodes
 * math_trigger pairs a small function with a wrapper chosen by input count; the wrapper reads the
 * inputs, calls the function and writes the result, firing no list. Range normalizing has its own
 * function because it can log errors, and the accumulator has one because it keeps a running value
 * in a slot and fires a list. Angles are degrees in the slots and radians only inside the
 * functions.
 */
#include "application/flow/flow_nodes_math.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_random.h"
#include "application/flow/flow_slots.h"
#include "application/flow/runtime.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::lists_at;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// Multiplying by the first turns 180 degrees into about 3.14159 radians; the second goes the other
// way.
const float RADIANS_PER_DEGREE = 0.017453292f;
const float DEGREES_PER_RADIAN = 57.295776f;

// Data nodes by input count: the inputs, then the output.
template <typename R, R (*F)(float)> void one_input(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = flow::ONE_FLOAT;
    write_slot<R>(context, data[word(K, "output")], F(read_slot<float>(context, data[word(K, "a")])));
}
// The comparison and random nodes are read through the offsets of TWO_FLOATS, so their words have
// to lie in the same places.
static_assert(flow::same_places(flow::TWO_FLOATS, kinds::FLOAT_EQUAL, kinds::RANDOM_FLOAT));
template <typename R, R (*F)(float, float)> void two_inputs(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = flow::TWO_FLOATS;
    write_slot<R>(
        context, data[word(K, "output")],
        F(read_slot<float>(context, data[word(K, "a")]), read_slot<float>(context, data[word(K, "b")])));
}
static_assert(flow::same_places(kinds::FLOAT_CLAMP.fields, kinds::FLOAT_LERP));
template <float (*F)(float, float, float)> void three_inputs(FlowContext *context, const u32 *data, u32) {
    // Lerp is read through the clamp layout as well: there the words called value, min and max
    // carry a, b and t.
    constexpr auto &K = kinds::FLOAT_CLAMP;
    write_slot<float>(context, data[word(K, "output")],
                      F(read_slot<float>(context, data[word(K, "value")]),
                        read_slot<float>(context, data[word(K, "min")]),
                        read_slot<float>(context, data[word(K, "max")])));
}

float add(float a, float b) {
    return a + b;
}
float subtract(float a, float b) {
    return a - b;
}
float multiply(float a, float b) {
    return a * b;
}
// Zero divisors are not singled out: by IEEE rules 1 / 0 gives infinity and 0 / 0 gives NaN, which
// then flow on through the graph.
float divide(float a, float b) {
    return a / b;
}
float power(float a, float b) {
    return powf(a, b);
}
// The result takes the sign of the first operand: -7 and 3 give -1, not 2.
float modulo(float a, float b) {
    return fmodf(a, b);
}
// Returns a unless b is strictly greater, so a NaN in b gives a, while a NaN in a is returned.
// min_of works the same way.
float max_of(float a, float b) {
    return b > a ? b : a;
}
float min_of(float a, float b) {
    return b < a ? b : a;
}
// The upper bound is tested first, which matters when the bounds are swapped: 5 with min 10 and
// max 0 gives 0, but -1 gives 10. NaN fails both tests and comes back unchanged.
float clamp(float a, float min, float max) {
    return a > max ? max : (min > a ? min : a);
}
// t is not limited to the range 0 to 1: from 0 to 10 with t at 1.5 gives 15. With finite inputs
// this form gives exactly b when t is 1.
float lerp(float a, float b, float t) {
    return (1.0f - t) * a + t * b;
}

// Through a 32-bit integer: values beyond its range (and NaN) are whole already and come back as
// they are. `up` and `down` say which side of a fractional input moves away from zero.
float round_towards(float a, bool up, bool down) {
    // Written as a negation so that NaN leaves here too. It has to precede the cast, which is
    // undefined for values that do not fit an i32.
    if (!(fabsf(a) < 2147483648.0f)) return a;
    i32 t = i32(a);
    if (float(t) == a) return float(t);
    // The cast has cut towards zero, so only one side needs a step: floor takes -2.3 to -2 and
    // then to -3, ceil takes 2.3 to 2 and then to 3. Whole inputs have already returned.
    if (up && a > 0.0f) ++t;
    if (down && a < 0.0f) --t;
    return float(t);
}
float ceil_of(float a) {
    return round_towards(a, true, false);
}
float floor_of(float a) {
    return round_towards(a, false, true);
}
// Measured from the floor, so negative inputs give a positive part: -2.25 gives 0.75.
float fraction(float a) {
    return a - floor_of(a);
}
// Halves go up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
float round_of(float a) {
    return floor_of(a + 0.5f);
}
// Both zero and NaN give 0, as neither comparison holds for them.
float sign(float a) {
    return a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f);
}
float square_root(float a) {
    return sqrtf(a);
}
float square(float a) {
    return a * a;
}
float absolute(float a) {
    return fabsf(a);
}
float cosine(float a) {
    return cosf(a * RADIANS_PER_DEGREE);
}
float sine(float a) {
    return sinf(a * RADIANS_PER_DEGREE);
}
float tangent(float a) {
    return tanf(a * RADIANS_PER_DEGREE);
}
// Inputs outside -1 to 1 give NaN, here and in arc_sine.
float arc_cosine(float a) {
    return acosf(a) * DEGREES_PER_RADIAN;
}
float arc_sine(float a) {
    return asinf(a) * DEGREES_PER_RADIAN;
}
// A second argument of zero is answered with 0 before atan2f is reached, whatever the first one
// is; 1 and 1 give 45.
float arc_tangent2(float a, float b) {
    return b == 0.0f ? 0.0f : atan2f(a, b) * DEGREES_PER_RADIAN;
}

// Ordered IEEE comparisons: NaN on either side is false.
u32 equal(float a, float b) {
    return a == b;
}
u32 not_equal(float a, float b) {
    return a < b || a > b;
}
u32 less(float a, float b) {
    return a < b;
}
u32 less_or_equal(float a, float b) {
    return a <= b;
}
u32 greater(float a, float b) {
    return a > b;
}
u32 greater_or_equal(float a, float b) {
    return a >= b;
}

// With bounds 2 and 6, a draw of 0.25 gives 3. Swapped bounds are not reordered; the result still
// lies between them.
float random_float(float min, float max) {
    return min + flow::random_unit() * (max - min);
}

void normalize_to_range(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::NORMALIZE_TO_RANGE;
    const float value = read_slot<float>(context, data[word(K, "value")]),
                min = read_slot<float>(context, data[word(K, "min")]),
                max = read_slot<float>(context, data[word(K, "max")]);
    // Both error branches leave this zero as the result. Otherwise the value is scaled but not
    // clamped: between 10 and 20, 15 gives 0.5 and 25 gives 1.5.
    write_slot<float>(context, data[word(K, "output")], 0.0f);
    // The first text has max and min the wrong way round; content searches the log for it.
    if (!(max >= min)) {
        logging::log(LOG_ERROR, "Flow",
                     temp_printf("Normalize to range max value %f is greater than range min value %f",
                                 double(max), double(min)));
    } else if (max == min) {
        // Equal bounds are kept from the division below, whose divisor would be zero.
        logging::log(LOG_ERROR, "Flow",
                     temp_printf("Normalize to range max value %f is equal to range min value %f",
                                 double(max), double(min)));
    } else {
        write_slot<float>(context, data[word(K, "output")], (value - min) / (max - min));
    }
}

// The value slot is both input and output, so the total lasts from one trigger to the next.
void accumulator(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &K = kinds::FLOAT_ACCUMULATOR;
    const float stored = read_slot<float>(context, data[word(K, "value")]),
                amount = read_slot<float>(context, data[word(K, "amount")]);
    // The upper half of the entry is the operation: 0 adds, 1 subtracts, 2 sets. With 5 stored and
    // an amount of 2, entry 0x00010000 leaves 3. Other numbers keep the value but still reach the
    // list.
    switch (entry >> 16) {
    case 0:
        write_slot<float>(context, data[word(K, "value")], stored + amount);
        break;
    case 1:
        write_slot<float>(context, data[word(K, "value")], stored - amount);
        break;
    case 2:
        write_slot<float>(context, data[word(K, "value")], read_slot<float>(context, data[word(K, "set")]));
        break;
    default:
        break;
    }
    const flow::FlowPortList *list = flow::port_list(data + lists_at(K), 0);
    // Comes after the write, so nodes in the list read the new total; an empty list is not
    // dispatched.
    if (list->count) flow::dispatch(context, list);
}

} // namespace

TriggerFunction math_trigger(u32 type) {
    switch (type) {
    case kinds::FLOAT_ADD.type:
        return two_inputs<float, add>;
    case kinds::FLOAT_SUBTRACT.type:
        return two_inputs<float, subtract>;
    case kinds::FLOAT_MULTIPLY.type:
        return two_inputs<float, multiply>;
    case kinds::FLOAT_DIVIDE.type:
        return two_inputs<float, divide>;
    case kinds::FLOAT_POWER.type:
        return two_inputs<float, power>;
    case kinds::FLOAT_MODULO.type:
        return two_inputs<float, modulo>;
    case kinds::FLOAT_MAX.type:
        return two_inputs<float, max_of>;
    case kinds::FLOAT_MIN.type:
        return two_inputs<float, min_of>;
    case kinds::FLOAT_CLAMP.type:
        return three_inputs<clamp>;
    case kinds::FLOAT_LERP.type:
        return three_inputs<lerp>;
    case kinds::NORMALIZE_TO_RANGE.type:
        return normalize_to_range;
    case kinds::FLOAT_CEIL.type:
        return one_input<float, ceil_of>;
    case kinds::FLOAT_FLOOR.type:
        return one_input<float, floor_of>;
    case kinds::FLOAT_FRACTION.type:
        return one_input<float, fraction>;
    case kinds::FLOAT_ROUND.type:
        return one_input<float, round_of>;
    case kinds::FLOAT_SIGN.type:
        return one_input<float, sign>;
    case kinds::FLOAT_SQUARE_ROOT.type:
        return one_input<float, square_root>;
    case kinds::FLOAT_SQUARE.type:
        return one_input<float, square>;
    case kinds::FLOAT_ABSOLUTE.type:
        return one_input<float, absolute>;
    case kinds::COSINE.type:
        return one_input<float, cosine>;
    case kinds::SINE.type:
        return one_input<float, sine>;
    case kinds::TANGENT.type:
        return one_input<float, tangent>;
    case kinds::ARC_COSINE.type:
        return one_input<float, arc_cosine>;
    case kinds::ARC_SINE.type:
        return one_input<float, arc_sine>;
    case kinds::ARC_TANGENT_2.type:
        return two_inputs<float, arc_tangent2>;
    // From here to the last comparison the result type is u32, so these outputs hold 1 or 0 as
    // integers, not floats.
    case kinds::FLOAT_EQUAL.type:
        return two_inputs<u32, equal>;
    case kinds::FLOAT_NOT_EQUAL.type:
        return two_inputs<u32, not_equal>;
    case kinds::FLOAT_LESS.type:
        return two_inputs<u32, less>;
    case kinds::FLOAT_LESS_OR_EQUAL.type:
        return two_inputs<u32, less_or_equal>;
    case kinds::FLOAT_GREATER.type:
        return two_inputs<u32, greater>;
    case kinds::FLOAT_GREATER_OR_EQUAL.type:
        return two_inputs<u32, greater_or_equal>;
    case kinds::RANDOM_FLOAT.type:
        return two_inputs<float, random_float>;
    case kinds::FLOAT_ACCUMULATOR.type:
        return accumulator;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
