#include "application/flow/flow_nodes_control.h"

#include "application/flow/flow_slots.h"
#include "application/flow/runtime.h"
#include "application/world/world.h"
#include "foundation/utility/log.h"
#include "foundation/utility/random.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::FlowPortList;
using flow::port_list;
using flow::read_bool;
using flow::read_slot;
using flow::write_slot;

const FlowPortList *list_at(const u32 *data, u32 word, u32 k = 0) {
    return port_list(data + word, k);
}

void dispatch_list(FlowContext *context, const FlowPortList *list) {
    if (list->count) flow::dispatch(context, list);
}

void queue_tick(FlowContext *context, float delay, u32 entry) {
    if (context->environment && context->environment->world)
        context->environment->world->queue_flow_event(delay, *context, entry & 0xFFFF);
}

// u in [0, 1) from one step of the process-wide generator.
double draw() {
    return double(global_random_step()) * (1.0 / 4294967296.0);
}

// The non-empty lists among the eight from `word`: their count and the k-th of them.
u32 non_empty_lists(const u32 *data, u32 word) {
    u32 n = 0;
    for (u32 k = 0; k < CHOICE_LIST_COUNT; ++k)
        n += list_at(data, word, k)->count != 0;
    return n;
}
const FlowPortList *nth_non_empty(const u32 *data, u32 word, u32 pick) {
    for (u32 k = 0; k < CHOICE_LIST_COUNT; ++k) {
        const FlowPortList *l = list_at(data, word, k);
        if (l->count && pick-- == 0) return l;
    }
    return list_at(data, word, 0);
}

void delay(FlowContext *context, const u32 *data, u32 entry) {
    queue_tick(context, read_slot<float>(context, data[0], 1.0f), entry);
}

void once(FlowContext *context, const u32 *data, u32) {
    const u32 fired = read_slot<u32>(context, data[0]);
    if (fired) return;
    dispatch_list(context, list_at(data, 1));
    write_slot<u32>(context, data[0], fired + 1);
}

void gate(FlowContext *context, const u32 *data, u32 entry) {
    const u32 flag = read_slot<u32>(context, data[0]);
    switch (entry >> 16) {
    case 0:
        if (flag) dispatch_list(context, list_at(data, 1));
        break;
    case 1:
        write_slot<u32>(context, data[0], 1);
        break;
    case 2:
        write_slot<u32>(context, data[0], 0);
        break;
    case 3:
        write_slot<u32>(context, data[0], 1 - flag);
        break;
    default:
        break;
    }
}

void flip_flop(FlowContext *context, const u32 *data, u32) {
    // Only bit 0 picks a list: the node has two.
    const u32 state = read_slot<u32>(context, data[0]) & 1;
    dispatch_list(context, list_at(data, 1, state));
    write_slot<u32>(context, data[0], (state - 1) & 1);
}

void random_output(FlowContext *context, const u32 *data, u32) {
    const u32 n = non_empty_lists(data, 1);
    if (n == 0) return;
    u32 pick = 0;
    if (n > 1) {
        const double u = draw();
        const u32 last = read_slot<u32>(context, data[0], flow::NOT_CONNECTED);
        if (last != flow::NOT_CONNECTED) {
            pick = u32(u * double(n - 1));
            if (pick >= last) ++pick;
        } else {
            pick = u32(u * double(n));
        }
        write_slot<u32>(context, data[0], pick);
    }
    dispatch_list(context, nth_non_empty(data, 1, pick));
}

void shuffle_output(FlowContext *context, const u32 *data, u32) {
    const u32 n = non_empty_lists(data, 1);
    if (n == 0) return;
    const u32 all = (1u << n) - 1;
    // Bits past n would never clear and the search below would not end.
    u32 mask = read_slot<u32>(context, data[0]) & all;
    if (mask == all) mask = 0;
    u32 pick = u32(draw() * double(n));
    while (mask & (1u << pick))
        pick = (pick + 1) % n;
    write_slot<u32>(context, data[0], mask | 1u << pick);
    dispatch_list(context, nth_non_empty(data, 1, pick));
}

void sequence(FlowContext *context, const u32 *data, u32) {
    for (u32 k = 0; k < CHOICE_LIST_COUNT; ++k)
        dispatch_list(context, list_at(data, 0, k));
}

void branch(FlowContext *context, const u32 *data, u32) {
    dispatch_list(context, list_at(data, 1, read_bool(context, data[0]) ? 0 : 1));
}

void for_loop(FlowContext *context, const u32 *data, u32) {
    const FlowPortList *body = list_at(data, 4, 0), *completed = list_at(data, 4, 1);
    if (!body->count && !completed->count) return;
    const float to = read_slot<float>(context, data[1]), step = read_slot<float>(context, data[2]);
    u32 count = 0;
    for (float i = read_slot<float>(context, data[0]); !(i > to); i += step) {
        write_slot<float>(context, data[3], i);
        dispatch_list(context, body);
        if (++count == LOOP_LIMIT) {
            logging::log_error("Flow", temp_printf("Flow For Loop node exceeded max allowed iterations of %d",
                                                   int(LOOP_LIMIT)));
            break;
        }
    }
    dispatch_list(context, completed);
}

void while_loop(FlowContext *context, const u32 *data, u32) {
    const FlowPortList *body = list_at(data, 2, 0), *completed = list_at(data, 2, 1);
    if (!flow::connected(data[0]) || (!body->count && !completed->count)) return;
    const FlowNode *self = flow::record_of(data);
    // The rounds of one run are counted here too: the counter slot may be missing, or reset by
    // what the loop runs, and the limit must still end the run.
    float counter = 0.0f;
    for (u32 rounds = 1;; ++rounds) {
        if (!read_bool(context, data[0])) {
            if (body->count && completed->count) {
                dispatch_list(context, completed);
                write_slot<float>(context, data[1], 0.0f);
            }
            return;
        }
        counter = read_slot<float>(context, data[1], counter) + 1.0f;
        write_slot<float>(context, data[1], counter);
        dispatch_list(context, body);
        if (!(counter <= float(LOOP_LIMIT)) || rounds > LOOP_LIMIT) {
            logging::log_error(
                "Flow",
                temp_printf("Flow While Loop node exceeded max allowed iterations of %d", int(LOOP_LIMIT)));
            return;
        }
        // The condition is read anew: the node's inputs run again.
        if (const FlowPortList *nested = flow::nested_list(context->data, self))
            flow::dispatch(context, nested);
    }
}

enum : u32 { TIMER_RUNNING = 3, TIMER_PENDING = 4, TIMER_SKIP = 5 };

void timer(FlowContext *context, const u32 *data, u32 entry) {
    float pending = read_slot<float>(context, data[TIMER_PENDING]);
    u32 running = read_slot<u32>(context, data[TIMER_RUNNING]);
    switch (entry >> 16) {
    case 0: {
        const float skip = read_slot<float>(context, data[TIMER_SKIP]);
        if (skip > 0.0f) {
            write_slot<float>(context, data[TIMER_SKIP], skip - 1.0f);
            return;
        }
        if (!running) return;
        break;
    }
    case 1:
        running = 1;
        write_slot<u32>(context, data[TIMER_RUNNING], 1);
        if (pending > 0.0f) return;
        break;
    case 2:
        if (running)
            write_slot<float>(context, data[TIMER_SKIP], read_slot<float>(context, data[TIMER_SKIP]) + 1.0f);
        write_slot<u32>(context, data[TIMER_RUNNING], 0);
        write_slot<float>(context, data[TIMER_PENDING], 0.0f);
        return;
    default:
        return;
    }
    const bool repeat = read_bool(context, data[1]), on_start = read_bool(context, data[2]);
    if (repeat || pending == 0.0f) queue_tick(context, read_slot<float>(context, data[0], 0.03333f), entry);
    if (pending > 0.0f || on_start) dispatch_list(context, list_at(data, 6));
    // What fired may have stopped or restarted the timer.
    pending = read_slot<float>(context, data[TIMER_PENDING]);
    running = read_slot<u32>(context, data[TIMER_RUNNING]);
    if (running) {
        if (!repeat && pending > 0.0f) {
            pending = 0.0f;
            write_slot<u32>(context, data[TIMER_RUNNING], 0);
        } else {
            pending += 1.0f;
        }
    } else {
        pending = 0.0f;
    }
    write_slot<float>(context, data[TIMER_PENDING], pending);
}

void compare_numbers(FlowContext *context, const u32 *data, u32) {
    const float a = read_slot<float>(context, data[0]), b = read_slot<float>(context, data[1]);
    enum { LESS, LESS_EQUAL, EQUAL, GREATER_EQUAL, GREATER };
    if (a == b) {
        for (u32 k : {LESS_EQUAL, EQUAL, GREATER_EQUAL})
            dispatch_list(context, list_at(data, 2, k));
    } else if (a > b) {
        for (u32 k : {GREATER_EQUAL, GREATER})
            dispatch_list(context, list_at(data, 2, k));
    } else { // less, or a NaN
        for (u32 k : {LESS, LESS_EQUAL})
            dispatch_list(context, list_at(data, 2, k));
    }
}

void compare_values(FlowContext *context, const u32 *data, u32) {
    if (!flow::connected(data[1]) || !flow::connected(data[3])) return;
    const u32 type = data[0];
    const u8 *a = context->instance + data[1], *b = context->instance + data[3];
    bool equal = type == data[2];
    if (equal && type == flow::VALUE_TYPE_STRING)
        equal = strncmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b),
                        flow::STRING_FIELD_SIZE) == 0;
    else if (equal)
        equal = memcmp(a, b, flow::size_of_type(type)) == 0;
    dispatch_list(context, list_at(data, 4, equal ? 0 : 1));
}

} // namespace

TriggerFunction control_trigger(u32 type) {
    switch (type) {
    case 6:
        return delay;
    case 19:
        return once;
    case 20:
        return gate;
    case 24:
        return flip_flop;
    case 25:
        return random_output;
    case 281:
        return shuffle_output;
    case 44:
        return sequence;
    case 55:
        return branch;
    case 56:
        return for_loop;
    case 169:
        return while_loop;
    case 170:
        return timer;
    case 31:
        return compare_numbers;
    case 36:
        return compare_values;
    default:
        return nullptr;
    }
}

void timer_out_event(FlowContext *context, const FlowNode *node, u32 entry) {
    timer(context, node->data(), entry & 0xFFFF);
}

} // namespace flow_nodes
} // namespace tarrowen
