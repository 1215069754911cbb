/*
 * Decides which out lists of a control node fire, how often and when. control_trigger maps a node
 * type to its function, which gets the node's data words and an entry whose high half is the input
 * port. State that outlives a call, such as a gate's flag or a shuffle's mask, sits in the
 * instance's slots, so each instance has its own; the random generator is shared by the process.
 * Delays and timers queue an event in the world, and a timer's tick comes back through
 * timer_out_event.
 */
#include "application/flow/flow_nodes_control.h"

#include "application/flow/flow_node_kinds.h"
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
using flow::list_index;
using flow::lists_at;
using flow::port_list;
using flow::read_bool;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// The lists of a node follow each other from the given word on; k picks one, counted from 0.
const FlowPortList *list_at(const u32 *data, u32 word, u32 k = 0) {
    return port_list(data + word, k);
}

void dispatch_list(FlowContext *context, const FlowPortList *list) {
    if (list->count) flow::dispatch(context, list);
}

// Masking drops the input port from the high half, so the event is queued with port 0. Without an
// environment or world nothing is queued.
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
// The count is tested first, so an empty list does not use up a pick. With lists 0, 3 and 5
// filled, pick 1 passes list 0 and returns list 3. A pick beyond the filled lists gives the first
// list, which may be empty.
const FlowPortList *nth_non_empty(const u32 *data, u32 word, u32 pick) {
    for (u32 k = 0; k < CHOICE_LIST_COUNT; ++k) {
        const FlowPortList *l = list_at(data, word, k);
        if (l->count && pick-- == 0) return l;
    }
    return list_at(data, word, 0);
}

void delay(FlowContext *context, const u32 *data, u32 entry) {
    // An unconnected delay slot waits 1 second. Nothing fires from here; this call just queues the
    // event.
    queue_tick(context, read_slot<float>(context, data[word(kinds::DELAY, "delay")], 1.0f), entry);
}

void once(FlowContext *context, const u32 *data, u32) {
    constexpr u32 COUNT = word(kinds::ONCE, "count");
    // Any count but 0 blocks the node, so it fires again only after something sets the slot back
    // to 0.
    const u32 fired = read_slot<u32>(context, data[COUNT]);
    if (fired) return;
    dispatch_list(context, list_at(data, lists_at(kinds::ONCE)));
    write_slot<u32>(context, data[COUNT], fired + 1);
}

// Port 0 passes the trigger on while the flag is set; ports 1, 2 and 3 open, close and toggle the
// gate without firing.
void gate(FlowContext *context, const u32 *data, u32 entry) {
    constexpr u32 OPEN = word(kinds::GATE, "open");
    const u32 flag = read_slot<u32>(context, data[OPEN]);
    switch (entry >> 16) {
    case 0:
        if (flag) dispatch_list(context, list_at(data, lists_at(kinds::GATE)));
        break;
    case 1:
        write_slot<u32>(context, data[OPEN], 1);
        break;
    case 2:
        write_slot<u32>(context, data[OPEN], 0);
        break;
    case 3:
        // Relies on the flag being 0 or 1, the two values the other ports write.
        write_slot<u32>(context, data[OPEN], 1 - flag);
        break;
    default:
        break;
    }
}

void flip_flop(FlowContext *context, const u32 *data, u32) {
    // Only bit 0 picks a list: the node has two.
    constexpr u32 STATE = word(kinds::FLIP_FLOP, "state");
    static_assert(list_index(kinds::FLIP_FLOP, "second") == 1);
    const u32 state = read_slot<u32>(context, data[STATE]) & 1;
    dispatch_list(context, list_at(data, lists_at(kinds::FLIP_FLOP), state));
    // Swaps the two states: 0 - 1 wraps to 0xFFFFFFFF, whose low bit is 1, and 1 - 1 gives 0.
    write_slot<u32>(context, data[STATE], (state - 1) & 1);
}

// Fires one filled list at random and avoids the one fired last time. Picks number the filled
// lists, not the list positions. With a single filled list there is no choice, so neither a random
// step nor the last slot is used.
void random_output(FlowContext *context, const u32 *data, u32) {
    constexpr u32 LAST = word(kinds::RANDOM_OUTPUT, "last"), LISTS = lists_at(kinds::RANDOM_OUTPUT);
    const u32 n = non_empty_lists(data, LISTS);
    if (n == 0) return;
    u32 pick = 0;
    if (n > 1) {
        const double u = draw();
        const u32 last = read_slot<u32>(context, data[LAST], flow::NOT_CONNECTED);
        if (last != flow::NOT_CONNECTED) {
            // Draws from the n - 1 other lists and steps over the last one, which keeps the odds
            // even. With n = 3 and last = 1, a draw of 0 stays 0 and a draw of 1 becomes 2.
            pick = u32(u * double(n - 1));
            if (pick >= last) ++pick;
        } else {
            pick = u32(u * double(n));
        }
        write_slot<u32>(context, data[LAST], pick);
    }
    dispatch_list(context, nth_non_empty(data, LISTS, pick));
}

// Fires the filled lists in random order, each once per round. Bit k of the mask records that the
// k-th filled list has had its turn.
void shuffle_output(FlowContext *context, const u32 *data, u32) {
    constexpr u32 MASK = word(kinds::SHUFFLE_OUTPUT, "mask"), LISTS = lists_at(kinds::SHUFFLE_OUTPUT);
    const u32 n = non_empty_lists(data, LISTS);
    if (n == 0) return;
    // At most 8 lists can be filled, so the shift stays well inside a word; n = 3 gives 0b111.
    const u32 all = (1u << n) - 1;
    // Bits past n would never clear and the search below would not end.
    u32 mask = read_slot<u32>(context, data[MASK]) & all;
    // A full mask ends the round. It must be cleared before the search, which needs at least one
    // clear bit to stop.
    if (mask == all) mask = 0;
    u32 pick = u32(draw() * double(n));
    // Moves on from a used list to the next free one, wrapping at n: with n = 3, mask 0b101 and a
    // first pick of 2, it tries 0 and settles on 1.
    while (mask & (1u << pick))
        pick = (pick + 1) % n;
    write_slot<u32>(context, data[MASK], mask | 1u << pick);
    dispatch_list(context, nth_non_empty(data, LISTS, pick));
}

// Fires the lists in index order, each dispatched before the next one is looked at; empty ones are
// skipped.
void sequence(FlowContext *context, const u32 *data, u32) {
    for (u32 k = 0; k < CHOICE_LIST_COUNT; ++k)
        dispatch_list(context, list_at(data, lists_at(kinds::SEQUENCE), k));
}

void branch(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::BRANCH;
    dispatch_list(context, list_at(data, lists_at(K),
                                   read_bool(context, data[word(K, "condition")]) ? list_index(K, "true")
                                                                                  : list_index(K, "false")));
}

// Both bounds are inclusive: from 0 to 3 with step 1 runs the body for 0, 1, 2 and 3. If from is
// already above to, just the completed list fires. The end and the step are read once, so the body
// cannot change them for the running loop.
void for_loop(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::FOR_LOOP;
    const FlowPortList *body = list_at(data, lists_at(K), list_index(K, "body")),
                       *completed = list_at(data, lists_at(K), list_index(K, "completed"));
    if (!body->count && !completed->count) return;
    const float to = read_slot<float>(context, data[word(K, "to")]),
                step = read_slot<float>(context, data[word(K, "step")]);
    u32 count = 0;
    for (float i = read_slot<float>(context, data[word(K, "from")]); !(i > to); i += step) {
        // The index has to be in its slot before the body runs, since the body reads it from
        // there.
        write_slot<float>(context, data[word(K, "index")], i);
        dispatch_list(context, body);
        // Bounds a loop that would not reach its end, as with a step of 0 or a NaN bound. The
        // completed list still fires after the break.
        if (++count == LOOP_LIMIT) {
            logging::log_error("Flow", temp_printf("Flow For Loop node exceeded max allowed iterations of %d",
                                                   int(LOOP_LIMIT)));
            break;
        }
    }
    dispatch_list(context, completed);
}

// Tests the condition, runs the body, then dispatches the node's nested list so that the condition
// slot is fresh for the next round. An unconnected condition could not change, so the node does
// nothing then.
void while_loop(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::WHILE_LOOP;
    constexpr u32 CONDITION = word(K, "condition"), COUNTER = word(K, "counter");
    const FlowPortList *body = list_at(data, lists_at(K), list_index(K, "body")),
                       *completed = list_at(data, lists_at(K), list_index(K, "completed"));
    if (!flow::connected(data[CONDITION]) || (!body->count && !completed->count)) return;
    const FlowNode *self = flow::record_of(data);
    // The rounds of one run are counted here too: the counter slot may be missing, or reset by
    // what the loop runs, and the limit must still end the run.
    float counter = 0.0f;
    for (u32 rounds = 1;; ++rounds) {
        if (!read_bool(context, data[CONDITION])) {
            if (body->count && completed->count) {
                dispatch_list(context, completed);
                write_slot<float>(context, data[COUNTER], 0.0f);
            }
            return;
        }
        // The local value is the fallback, so counting goes on when the counter slot is not
        // connected.
        counter = read_slot<float>(context, data[COUNTER], counter) + 1.0f;
        write_slot<float>(context, data[COUNTER], counter);
        dispatch_list(context, body);
        // The negated comparison also stops on a NaN counter, for which a plain greater-than test
        // would be false. The body has already run for this round.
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

// State kept between triggers: running is 0 or 1, pending is above 0 once the start has been
// handled, and skip counts queued ticks to be ignored. The counts are stored as floats.
constexpr u32 TIMER_RUNNING = word(kinds::TIMER, "running"), TIMER_PENDING = word(kinds::TIMER, "pending"),
              TIMER_SKIP = word(kinds::TIMER, "skip");

// Port 0 is a tick from the queue, 1 starts and 2 stops. For a one-shot timer the start queues a
// tick and raises pending to 1; the tick then fires the list and clears both slots. With repeat
// set, each tick that is not ignored queues the next one before firing.
void timer(FlowContext *context, const u32 *data, u32 entry) {
    float pending = read_slot<float>(context, data[TIMER_PENDING]);
    u32 running = read_slot<u32>(context, data[TIMER_RUNNING]);
    switch (entry >> 16) {
    case 0: {
        const float skip = read_slot<float>(context, data[TIMER_SKIP]);
        // A tick left over from before a stop is used up here. Start at 0 with interval 2, stop at
        // 1, start again at 1.5: the tick at 2 is ignored and the one at 3.5 fires.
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
        // Starting a timer that already runs must not queue a second tick beside the first.
        if (pending > 0.0f) return;
        break;
    case 2:
        // A stop leaves the queued tick in the world's queue, so it is marked to be ignored when
        // it arrives.
        if (running)
            write_slot<float>(context, data[TIMER_SKIP], read_slot<float>(context, data[TIMER_SKIP]) + 1.0f);
        write_slot<u32>(context, data[TIMER_RUNNING], 0);
        write_slot<float>(context, data[TIMER_PENDING], 0.0f);
        return;
    default:
        return;
    }
    const bool repeat = read_bool(context, data[word(kinds::TIMER, "repeat")]),
               on_start = read_bool(context, data[word(kinds::TIMER, "fire_on_start")]);
    // Queued before the list fires, so that a stop made by that list finds the new tick already
    // waiting and can mark it.
    if (repeat || pending == 0.0f)
        queue_tick(context, read_slot<float>(context, data[word(kinds::TIMER, "interval")], 0.03333f), entry);
    // Pending is 0 on the pass made by the start itself, which fires only when fire_on_start is
    // set.
    if (pending > 0.0f || on_start) dispatch_list(context, list_at(data, lists_at(kinds::TIMER)));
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
    constexpr auto &K = kinds::COMPARE_NUMBERS;
    constexpr u32 LISTS = lists_at(K), LESS = list_index(K, "less"),
                  LESS_EQUAL = list_index(K, "less_or_equal"), EQUAL = list_index(K, "equal"),
                  GREATER_EQUAL = list_index(K, "greater_or_equal"), GREATER = list_index(K, "greater");
    const float a = read_slot<float>(context, data[word(K, "a")]),
                b = read_slot<float>(context, data[word(K, "b")]);
    // Several lists can fire for one comparison: 2 against 2 fires less_or_equal, equal and
    // greater_or_equal, in that order.
    if (a == b) {
        for (u32 k : {LESS_EQUAL, EQUAL, GREATER_EQUAL})
            dispatch_list(context, list_at(data, LISTS, k));
    } else if (a > b) {
        for (u32 k : {GREATER_EQUAL, GREATER})
            dispatch_list(context, list_at(data, LISTS, k));
    } else { // less, or a NaN
        for (u32 k : {LESS, LESS_EQUAL})
            dispatch_list(context, list_at(data, LISTS, k));
    }
}

// Values of different types are unequal without a look at their bytes. Slot words are byte offsets
// into the instance, which is how both values are reached.
void compare_values(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::COMPARE_VALUES;
    constexpr u32 A = word(K, "a"), B = word(K, "b");
    if (!flow::connected(data[A]) || !flow::connected(data[B])) return;
    const u32 type = data[word(K, "type")];
    const u8 *a = context->instance + data[A], *b = context->instance + data[B];
    bool equal = type == data[word(K, "type", 1)];
    // Text ends at its terminator, so leftover bytes behind it must not count. Other types compare
    // byte by byte, which makes the floats 0.0 and -0.0 unequal.
    if (equal && type == flow::VALUE_TYPE_STRING)
        equal = strncmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b),
                        flow::STRING_FIELD_SIZE) == 0;
    else if (equal)
        equal = memcmp(a, b, flow::size_of_type(type)) == 0;
    dispatch_list(context,
                  list_at(data, lists_at(K), equal ? list_index(K, "equal") : list_index(K, "not_equal")));
}

} // namespace

TriggerFunction control_trigger(u32 type) {
    switch (type) {
    case kinds::DELAY.type:
        return delay;
    case kinds::ONCE.type:
        return once;
    case kinds::GATE.type:
        return gate;
    case kinds::FLIP_FLOP.type:
        return flip_flop;
    case kinds::RANDOM_OUTPUT.type:
        return random_output;
    case kinds::SHUFFLE_OUTPUT.type:
        return shuffle_output;
    case kinds::SEQUENCE.type:
        return sequence;
    case kinds::BRANCH.type:
        return branch;
    case kinds::FOR_LOOP.type:
        return for_loop;
    case kinds::WHILE_LOOP.type:
        return while_loop;
    case kinds::TIMER.type:
        return timer;
    case kinds::COMPARE_NUMBERS.type:
        return compare_numbers;
    case kinds::COMPARE_VALUES.type:
        return compare_values;
    default:
        return nullptr;
    }
}

// Clearing the high half makes timer see port 0, its tick port, whatever the event carried there.
void timer_out_event(FlowContext *context, const FlowNode *node, u32 entry) {
    timer(context, node->data(), entry & 0xFFFF);
}

} // namespace flow_nodes
} // namespace tarrowen
