// Arbitrary bytes as a "state_machine" resource: the reader must refuse them with a problem text,
// or accept a resource whose every index the machines may follow and whose every expression runs
// on their 32-entry stack, constraint records included. Nothing may leak either way, and no count
// may allocate beyond the bytes.
#include "engine/animation/animation_constraint.h"
#include "engine/animation/animation_expression.h"
#include "engine/animation/animation_state_machine_resource.h"
#include "foundation/memory/memory_globals.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"

using namespace tarrowen;
namespace asmr = tarrowen::animation_state_machine_resource;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void run_expressions(const AnimationStateMachineResource &m) {
    float stack[animation_expression::STACK_SIZE];
    u32 seed = 7;
    const float *variables = m.variable_defaults.data();
    for (const StateMachineLayer &layer : m.layers) {
        check(layer.initial_state == asmr::NO_INDEX || layer.initial_state < layer.states.size());
        for (const StateMachineState &s : layer.states) {
            animation_expression::evaluate(asmr::expression(s, s.speed_expression), variables, stack, seed);
            for (u32 offset : s.weight_expressions)
                animation_expression::evaluate(asmr::expression(s, offset), variables, stack, seed);
            for (const StateTransitionSelector &selector : s.selectors) {
                animation_expression::evaluate(asmr::expression(s, selector.expression), variables, stack,
                                               seed);
                for (const StateTransitionRange &r : selector.ranges)
                    check(r.transition == asmr::NO_INDEX || r.transition < s.transitions.size());
            }
            for (const StateTransition &t : s.transitions)
                check(t.target < layer.states.size());
            for (const StateEventTransition &e : s.event_map)
                check(e.index < (e.selected ? s.selectors.size() : s.transitions.size()));
        }
    }
}

struct Evaluation {
    const float *variables;
    float stack[animation_expression::STACK_SIZE];
    u32 seed;
};

// What attaching and running a constraint reads of its record: the bones it names, its state
// block's size and its expressions.
void run_constraints(const AnimationStateMachineResource &m) {
    const u32 n = asmr::constraint_count(m);
    const u8 *table = m.constraint_table.data();
    Evaluation e = {m.variable_defaults.data(), {}, 3};
    for (u32 i = 0; i < n; ++i) {
        u32 offset, bad;
        memcpy(&offset, table + 4 + 4 * u64(i), 4);
        const u8 *record = table + offset;
        animation_constraint::bones_fit(record, 3, bad);
        u32 type;
        memcpy(&type, record, 4);
        if (type >= CONSTRAINT_TYPE_COUNT) continue;
        check(animation_constraint::state_block_bytes(record) <= 80 * 1364 + 16);
        animation_constraint::visit_expressions(
            record,
            [](const u32 *program, void *context) {
                Evaluation &e = *static_cast<Evaluation *>(context);
                animation_expression::evaluate(program, e.variables, e.stack, e.seed);
            },
            &e);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator archive_allocator;
    // Arrays hold exactly their counts, each bounded by the bytes that back it.
    test::BoundedAllocator a(u64(size) * 64 + 4096);
    {
        InputArchive archive = test::archive_over(archive_allocator, data, size);
        AnimationStateMachineResource *m = make_new<AnimationStateMachineResource>(a, a);
        char problem[asmr::PROBLEM_SIZE];
        if (asmr::read(*m, archive, problem)) {
            run_expressions(*m);
            run_constraints(*m);
        } else {
            check(problem[0] != 0);
        }
        asmr::destroy(nullptr, m, a, nullptr);
    }
    check(a.live == 0);
    return 0;
}
