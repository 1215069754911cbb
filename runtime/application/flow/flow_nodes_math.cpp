#include "application/flow/flow_nodes_math.h"

#include "application/flow/flow_random.h"
#include "application/flow/flow_slots.h"
#include "application/flow/runtime.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::read_slot;
using flow::write_slot;

const float RADIANS_PER_DEGREE = 0.017453292f;
const float DEGREES_PER_RADIAN = 57.295776f;

// Data nodes by input count: inputs from word 0, the output in the word after them.
template <typename R, R (*F)(float)> void one_input(FlowContext *context, const u32 *data, u32) {
    write_slot<R>(context, data[1], F(read_slot<float>(context, data[0])));
}
template <typename R, R (*F)(float, float)> void two_inputs(FlowContext *context, const u32 *data, u32) {
    write_slot<R>(context, data[2],
                  F(read_slot<float>(context, data[0]), read_slot<float>(context, data[1])));
}
template <float (*F)(float, float, float)> void three_inputs(FlowContext *context, const u32 *data, u32) {
    write_slot<float>(context, data[3],
                      F(read_slot<float>(context, data[0]), read_slot<float>(context, data[1]),
                        read_slot<float>(context, data[2])));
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
float divide(float a, float b) {
    return a / b;
}
float power(float a, float b) {
    return powf(a, b);
}
float modulo(float a, float b) {
    return fmodf(a, b);
}
float max_of(float a, float b) {
    return b > a ? b : a;
}
float min_of(float a, float b) {
    return b < a ? b : a;
}
float clamp(float a, float min, float max) {
    return a > max ? max : (min > a ? min : a);
}
float lerp(float a, float b, float t) {
    return (1.0f - t) * a + t * b;
}

// Through a 32-bit integer: values beyond its range (and NaN) are whole already and come back as
// they are. `up` and `down` say which side of a fractional input moves away from zero.
float round_towards(float a, bool up, bool down) {
    if (!(fabsf(a) < 2147483648.0f)) return a;
    i32 t = i32(a);
    if (float(t) == a) return float(t);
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
float fraction(float a) {
    return a - floor_of(a);
}
float round_of(float a) {
    return floor_of(a + 0.5f);
}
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
float arc_cosine(float a) {
    return acosf(a) * DEGREES_PER_RADIAN;
}
float arc_sine(float a) {
    return asinf(a) * DEGREES_PER_RADIAN;
}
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

float random_float(float min, float max) {
    return min + flow::random_unit() * (max - min);
}

void normalize_to_range(FlowContext *context, const u32 *data, u32) {
    const float value = read_slot<float>(context, data[0]), min = read_slot<float>(context, data[1]),
                max = read_slot<float>(context, data[2]);
    write_slot<float>(context, data[3], 0.0f);
    // The first text has max and min the wrong way round; content searches the log for it.
    if (!(max >= min)) {
        logging::log(LOG_ERROR, "Flow",
                     temp_printf("Normalize to range max value %f is greater than range min value %f",
                                 double(max), double(min)));
    } else if (max == min) {
        logging::log(LOG_ERROR, "Flow",
                     temp_printf("Normalize to range max value %f is equal to range min value %f",
                                 double(max), double(min)));
    } else {
        write_slot<float>(context, data[3], (value - min) / (max - min));
    }
}

void accumulator(FlowContext *context, const u32 *data, u32 entry) {
    const float stored = read_slot<float>(context, data[2]), amount = read_slot<float>(context, data[1]);
    switch (entry >> 16) {
    case 0:
        write_slot<float>(context, data[2], stored + amount);
        break;
    case 1:
        write_slot<float>(context, data[2], stored - amount);
        break;
    case 2:
        write_slot<float>(context, data[2], read_slot<float>(context, data[0]));
        break;
    default:
        break;
    }
    const flow::FlowPortList *list = flow::port_list(data + 3, 0);
    if (list->count) flow::dispatch(context, list);
}

} // namespace

TriggerFunction math_trigger(u32 type) {
    switch (type) {
    case 53:
        return two_inputs<float, add>;
    case 85:
        return two_inputs<float, subtract>;
    case 54:
        return two_inputs<float, multiply>;
    case 157:
        return two_inputs<float, divide>;
    case 92:
        return two_inputs<float, power>;
    case 94:
        return two_inputs<float, modulo>;
    case 67:
        return two_inputs<float, max_of>;
    case 68:
        return two_inputs<float, min_of>;
    case 76:
        return three_inputs<clamp>;
    case 93:
        return three_inputs<lerp>;
    case 95:
        return normalize_to_range;
    case 78:
        return one_input<float, ceil_of>;
    case 79:
        return one_input<float, floor_of>;
    case 80:
        return one_input<float, fraction>;
    case 81:
        return one_input<float, round_of>;
    case 82:
        return one_input<float, sign>;
    case 83:
        return one_input<float, square_root>;
    case 84:
        return one_input<float, square>;
    case 246:
        return one_input<float, absolute>;
    case 135:
        return one_input<float, cosine>;
    case 136:
        return one_input<float, sine>;
    case 137:
        return one_input<float, tangent>;
    case 132:
        return one_input<float, arc_cosine>;
    case 133:
        return one_input<float, arc_sine>;
    case 134:
        return two_inputs<float, arc_tangent2>;
    case 86:
        return two_inputs<u32, equal>;
    case 87:
        return two_inputs<u32, not_equal>;
    case 88:
        return two_inputs<u32, less>;
    case 89:
        return two_inputs<u32, less_or_equal>;
    case 90:
        return two_inputs<u32, greater>;
    case 91:
        return two_inputs<u32, greater_or_equal>;
    case 42:
        return two_inputs<float, random_float>;
    case 30:
        return accumulator;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
