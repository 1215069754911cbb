/*
 * Tests a table of vector fields whose effects are small programs run over batches of positions. A
 * test creates a field in the table, adds effects built from code blocks, moves the clock with
 * update() and calls evaluate() with the positions and their bounding box, which decides which
 * effects run. Results go into a buffer filled with nines, so an output that was not written
 * shows. The fixture destroys the table before it checks that its allocator holds no blocks.
 */
#include "physics_test_poses.h"

#include "engine/physics/vector_field_table.h"
#include "foundation/config/global_allocators.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/log_capture.h"
#include "support/test_allocator.h"
#include "support/vector_field_block.h"

#include <gmock/gmock.h>
#include <memory>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

struct alignas(16) Item {
    float x, y, z, w;
};

// The description points at the block's own bytes, so the block has to live until the add() or
// change() that takes it returns.
VectorFieldEffectDesc effect(const std::vector<u8> &block, Vector3 min, Vector3 max, float duration = 10) {
    return {block.data(), u32(block.size()), {min.x, min.y, min.z}, {max.x, max.y, max.z}, duration};
}

class VectorFieldTest : public WithGlobalAllocators {
protected:
    // The table has to go first: as a member it would otherwise be destroyed only after this
    // check, and its memory would count as a leak.
    ~VectorFieldTest() override {
        table.reset();
        EXPECT_TRUE(backing.blocks.empty()) << "the table leaves nothing behind";
    }
    // Evaluates at the positions, with their box.
    std::vector<Item> evaluate(const VectorField &field, std::vector<Item> positions) {
        std::vector<Item> results(positions.size(), Item{9, 9, 9, 9});
        Vector4 min = {}, max = {};
        if (!positions.empty())
            bounding_box(reinterpret_cast<Vector4 *>(positions.data()), u32(positions.size()), min, max);
        field.evaluate(min, max, u32(positions.size()), reinterpret_cast<const Vector4 *>(positions.data()),
                       reinterpret_cast<Vector4 *>(results.data()));
        return results;
    }
    std::vector<u32> ids(const VectorField &f) {
        std::vector<u32> out;
        for (const VectorFieldEffect &e : f.effects)
            out.push_back(e.id);
        return out;
    }

    TestAllocator backing;
    std::unique_ptr<VectorFieldTable> table = std::make_unique<VectorFieldTable>(backing);
};

TEST_F(VectorFieldTest, TableFindsTheFirstEntryAndRemovalHandsTheFieldBack) {
    VectorField *first = table->create(4);
    // The table accepts the same id twice; find() and remove() take the earlier entry.
    VectorField *second = table->create(4);
    VectorField *other = table->create(9);
    EXPECT_EQ(first->tag, VectorField::TAG);
    EXPECT_EQ(table->find(4), first);
    EXPECT_EQ(table->find(5), nullptr);
    EXPECT_EQ(table->remove(5), nullptr) << "an absent id changes nothing";
    EXPECT_EQ(table->count(), 3u);

    // The last entry moves into the hole; the caller owns the field until it destroys it.
    const std::vector<u8> block = adding_block(1, 0, 0, 0);
    first->add(effect(block, {0, 0, 0}, {1, 1, 1}));
    // The entries were first, second, other; now other fills place 0 and second stays at 1, so id
    // 4 still finds a field.
    EXPECT_EQ(table->remove(4), first);
    EXPECT_EQ(table->count(), 2u);
    EXPECT_EQ(table->field(0), other);
    EXPECT_EQ(table->find(4), second);
    // remove() only takes the field out of the table; destroying it, here with an effect still in
    // it, is a separate call.
    table->destroy(first);
    // The rest go with the table; the fixture checks nothing leaks and nothing is freed twice.
    second->add(effect(block, {0, 0, 0}, {1, 1, 1}));
}

TEST_F(VectorFieldTest, EffectsTakeIdsInOrderAndRemovalMovesTheLastIntoPlace) {
    VectorField &f = *table->create(1);
    const std::vector<u8> block = adding_block(1, 0, 0, 0);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(f.add(effect(block, {0, 0, 0}, {2, 4, 6})), i);
    EXPECT_EQ(f.effects[0].center[1], 2.0f);
    EXPECT_EQ(f.effects[0].half_extents[2], 3.0f);
    // remove() takes a place in the list, not an id, so find() translates. The order 0, 1, 2
    // becomes 2, 1, and a place looked up earlier may no longer hold the same effect.
    f.remove(f.find(0));
    EXPECT_THAT(ids(f), testing::ElementsAre(2u, 1u));
    EXPECT_EQ(f.find(0), VectorField::NO_EFFECT);
}

TEST_F(VectorFieldTest, EffectsExpireOnceTheClockPassesTheirEnd) {
    VectorField &f = *table->create(1);
    const std::vector<u8> block = adding_block(1, 0, 0, 0);
    f.add(effect(block, {0, 0, 0}, {1, 1, 1}, 1.0f)); // ends at 1.0
    f.add(effect(block, {0, 0, 0}, {1, 1, 1}, 5.0f));
    f.add(effect(block, {0, 0, 0}, {1, 1, 1}, 0.5f));
    f.add(effect(block, {0, 0, 0}, {1, 1, 1}, 0.5f));
    table->update(0.5f);
    EXPECT_THAT(ids(f), testing::ElementsAre(0u, 1u, 2u, 3u)) << "0.5 is not past 0.5";
    // The clock is now 1.0: the two 0.5 effects have ended, the one that ends at 1.0 has not.
    // Removing place 2 moves the last effect into it, so that place has to be looked at again or
    // the second expired one would survive.
    table->update(0.5f);
    EXPECT_THAT(ids(f), testing::ElementsAre(0u, 1u)) << "both expired ones at the end go at once";
    EXPECT_EQ(f.clock, 1.0);
    table->update(0.25f);
    EXPECT_THAT(ids(f), testing::ElementsAre(1u));
    EXPECT_EQ(table->last_step, 0.25f);
}

TEST_F(VectorFieldTest, EvaluationSumsTheEffectsWhoseBoxesOverlapOrTouch) {
    VectorField &f = *table->create(1);
    EXPECT_THAT(evaluate(f, {{0, 0, 0, 0}})[0].x, 0.0f) << "no effects give zeros";
    const std::vector<u8> one = adding_block(1, 0, 0, 0), ten = adding_block(10, 0, 0, 0);
    const std::vector<u8> doubling = scaling_block(2, 2, 2, 2);
    f.add(effect(one, {0, 0, 0}, {1, 1, 1}));
    f.add(effect(ten, {1, 0, 0}, {2, 1, 1})); // touches x = 1 from the right
    // With both effects running, x is 1 + 10 = 11. In the third row the box spans x 0.5 to 1.5, so
    // the item at 0.5 gets the 10 as well although it lies outside that effect's own box.
    struct Case {
        std::vector<Item> positions;
        float first;
    } cases[] = {
        {{{0.5f, 0.5f, 0.5f, 0}}, 1},
        {{{1, 0.5f, 0.5f, 0}}, 11},                           // the point box touches both
        {{{0.5f, 0.5f, 0.5f, 0}, {1.5f, 0.5f, 0.5f, 0}}, 11}, // one box over both: both run everywhere
        {{{5, 5, 5, 0}}, 0},
    };
    for (const Case &c : cases) {
        const std::vector<Item> r = evaluate(f, c.positions);
        EXPECT_EQ(r[0].x, c.first) << c.positions[0].x;
        EXPECT_EQ(r[0].y, 0.0f);
    }
    EXPECT_TRUE(evaluate(f, {}).empty()) << "n 0 runs nothing";

    // Later effects see what earlier ones wrote: here the sum is overwritten with twice the position.
    f.add(effect(doubling, {0, 0, 0}, {1, 1, 1}));
    // The 1 written by the first effect is replaced by 2 * 0.25; the box around x 0.25 does not
    // reach the second effect.
    EXPECT_EQ(evaluate(f, {{0.25f, 0.5f, 0.5f, 0}})[0].x, 0.5f);
}

TEST_F(VectorFieldTest, TimeCountsFromTheAddAndChangeKeepsIt) {
    VectorField &f = *table->create(1);
    // Moves the clock away from zero first, so that time counted from the clock's start would give
    // 5 and not 0 below.
    table->update(5.0f);
    const std::vector<u8> timed = adding_block(0, 0, 0, 0, true);
    const u32 id = f.add(effect(timed, {0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(evaluate(f, {{0.5f, 0.5f, 0.5f, 0}})[0].w, 0.0f);
    table->update(2.5f);
    EXPECT_EQ(evaluate(f, {{0.5f, 0.5f, 0.5f, 0}})[0].w, 2.5f);
    // Box and duration are replaced but start is not, so the effect's time goes on at 7.5 - 5.0 =
    // 2.5.
    f.change(id, effect(timed, {0, 0, 0}, {3, 3, 3}, 20));
    EXPECT_EQ(f.effects[0].start, 5.0);
    EXPECT_EQ(f.effects[0].half_extents[0], 1.5f);
    EXPECT_EQ(f.effects[0].duration, 20.0f);
    EXPECT_EQ(evaluate(f, {{0.5f, 0.5f, 0.5f, 0}})[0].w, 2.5f);
    f.change(77, effect(adding_block(1, 1, 1, 1), {0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(f.effects.size(), 1u) << "an unknown id changes nothing";
}

// Malformed blocks from resources or scripts are refused with the reason and leave the field as
// it was.
TEST_F(VectorFieldTest, MalformedBlocksAreRefusedNamingTheProblem) {
    // One instruction of seven words and the end word: 32 bytes of code, 48 with the header. Cut
    // to 40, the block holds less code than its header announces; cut to 12, not even the header
    // fits.
    const std::vector<u32> add = {1, 1, 1, 0, 0, 0, 0, vector_language::OPCODE_END};
    const u32 time = IdString32("time").id();
    auto truncated = [](std::vector<u8> b, u32 n) {
        b.resize(n);
        return b;
    };
    struct Case {
        const char *problem;
        std::vector<u8> block;
    } cases[] = {
        {"shorter than its 16-byte header", truncated(vector_field_block(2, add), 12)},
        {"not a positive multiple of 4", vector_field_block(2, {})},
        {"run past the end of the block", truncated(vector_field_block(2, add), 40)},
        {"run past the end of the block", truncated(vector_field_block(2, add, {{time, 12}}), 50)},
        {"does not end with the end instruction", vector_field_block(2, {1, 1, 1, 0, 0, 0, 0, 0})},
        {"a parameter lies outside the code", vector_field_block(2, add, {{time, 20}})},
        {"a parameter lies outside the code", vector_field_block(2, add, {{time, 14}})},
        {"more than 64 registers", vector_field_block(65, add)},
        {"fewer registers than its two streams",
         vector_field_block(1, {30, 0, 0, vector_language::OPCODE_END})},
        {"does not validate", vector_field_block(2, {30, 1, 2, vector_language::OPCODE_END})}, // register 2
        {"does not validate", vector_field_block(2, add, {{time, 4}})}, // over the destination register
        {"does not validate", vector_field_block(2, {99, vector_language::OPCODE_END})},
    };
    VectorField &f = *table->create(1);
    const std::vector<u8> good = adding_block(1, 0, 0, 0);
    const u32 kept = f.add(effect(good, {0, 0, 0}, {1, 1, 1}));
    // An unchanged pointer shows that a refused change() did not swap the program; the half extent
    // of 0.5, not 2, shows that the box was left alone too.
    const u8 *kept_data = f.effects[0].data;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.problem);
        LogCapture log;
        EXPECT_EQ(f.add(effect(c.block, {0, 0, 0}, {1, 1, 1})), VectorField::NO_EFFECT);
        f.change(kept, effect(c.block, {0, 0, 0}, {4, 4, 4}));
        EXPECT_THAT(log.text(), testing::HasSubstr(c.problem));
        ASSERT_EQ(f.effects.size(), 1u);
        EXPECT_EQ(f.effects[0].data, kept_data);
        EXPECT_EQ(f.effects[0].half_extents[0], 0.5f);
    }
    EXPECT_EQ(f.next_id, 1u) << "refused blocks take no id";
    EXPECT_EQ(evaluate(f, {{0.5f, 0.5f, 0.5f, 0}})[0].x, 1.0f);
}

// Particle jobs evaluate one field at once: "time" goes into each evaluation's own program, so
// the effect's block is only read.
TEST_F(VectorFieldTest, FourJobsEvaluateOneFieldAtOnce) {
    // Members are built in this order and destroyed in reverse: the threads need the allocator,
    // the pool needs the threads and the job manager needs the pool.
    struct Workers {
        TestWorkers::Arena arena;
        LockedTestAllocator allocator;
        ThreadManager threads{allocator, "main"};
        ThreadPool pool{4, threads};
        JobManager jobs{pool};
    } workers;
    VectorField &f = *table->create(1);
    const std::vector<u8> timed = adding_block(0, 0, 0, 0, true);
    // Each job's box spans x 0 to 299 and overlaps this one, so the items beyond x 100 are
    // computed too.
    f.add(effect(timed, {-100, -100, -100}, {100, 100, 100}));
    table->update(1.5f);
    const std::vector<u8> before(f.effects[0].data, f.effects[0].data + f.effects[0].size);

    enum { JOBS = 4, ITEMS = 300 };
    struct Data {
        const VectorField *field;
        Item positions[JOBS][ITEMS];
        Item results[JOBS][ITEMS];
    };
    auto data = std::make_unique<Data>();
    data->field = &f;
    for (u32 j = 0; j < JOBS; ++j)
        for (u32 i = 0; i < ITEMS; ++i)
            data->positions[j][i] = {float(i), float(j), 0, 0};
    JobKernel kernel;
    kernel.item_count = JOBS;
    // Carried as an integer and cast back in the kernel; data has to live until wait() returns.
    kernel.user_data = u64(uintptr_t(data.get()));
    kernel.name = "vector_field_test";
    kernel.function = [](JobKernel *job) {
        Data &d = *reinterpret_cast<Data *>(job->user_data);
        // Here first_item and item_count describe this job's share of the JOBS items. Each item
        // has its own row of results, so no two jobs write the same memory.
        for (u32 j = job->first_item; j < job->first_item + job->item_count; ++j) {
            const Vector4 min = {0, float(j), 0, 0}, max = {ITEMS - 1, float(j), 0, 0};
            d.field->evaluate(min, max, ITEMS, reinterpret_cast<const Vector4 *>(d.positions[j]),
                              reinterpret_cast<Vector4 *>(d.results[j]));
        }
    };
    workers.jobs.wait(workers.jobs.run_kernel(kernel, {JOBS, 1, 1}));
    for (u32 j = 0; j < JOBS; ++j)
        for (u32 i = 0; i < ITEMS; ++i)
            ASSERT_EQ(data->results[j][i].w, 1.5f) << j << " " << i;
    EXPECT_EQ(std::vector<u8>(f.effects[0].data, f.effects[0].data + f.effects[0].size), before);
}

} // namespace
