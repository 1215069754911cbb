/*
 * Runs short Lua snippets against a physics world and compares the strings that come back: an
 * empty string from `run` means the snippet succeeded, other text carries the error message.
 * Overlap queries are tried in two forms, one that answers at once and one whose callback runs in
 * the next update, so those tests step a frame before they look. The sweep tests build on the
 * overlap fixture and add a column of boxes over its ground box. Results stay in Lua globals
 * between calls, which makes the order of statements within a test matter.
 */
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The static box of half extent 1 at the origin as the global `ground`; z is up.
class PhysicsWorldOverlapTest : public ScriptPhysicsTest {
protected:
    PhysicsWorldOverlapTest() {
        // `count` forwards its arguments after `pw` and also checks that the returned count equals
        // the length of the table, so a mismatch raises a Lua error instead of giving a number.
        EXPECT_EQ(run("ground = PhysicsWorld.spawn_box(pw, Vector3(0, 0, 0), Vector3(1, 1, 1)) "
                      "function count(...) local t, n = PhysicsWorld.immediate_overlap(pw, ...) "
                      "assert(#t == n) return n end"),
                  "");
        EXPECT_EQ(run("Quaternion = tarrowen.Quaternion"), "");
        // The lambda captures nothing, so the address of `errors` travels through the `data`
        // pointer and is cast back inside.
        env->set_error_callback(
            [](LuaStack *result, void *data) {
                lua_getfield(result->L, -1, "error");
                // The text is copied into a `std::string` before the pop, because the pointer from
                // `lua_tostring` is only good while the value is held by Lua. The pop then leaves
                // the stack as the callback found it.
                static_cast<std::vector<std::string> *>(data)->push_back(lua_tostring(result->L, -1));
                lua_pop(result->L, 1);
            },
            &errors);
    }
    // Messages passed to the error callback, in order of arrival; errors raised directly by a
    // snippet come back from `run` instead.
    std::vector<std::string> errors;
};

TEST_F(PhysicsWorldOverlapTest, ShapesSizesAndLaterWords) {
    // The distances follow from the ground's faces at 1. A shape centred at 2.9 has a gap of 1.9
    // to close, so a reach of 1.95 hits and 1.85 misses. The cases keep at least 0.05 clear of
    // exact contact, so rounding does not decide them. Options may come in any order, and a
    // repeated one takes its last value: size 2 then 1 leaves radius 1, which misses.
    struct Case {
        // Lua source pasted between the parentheses of `count(...)`; empty text asks for the
        // defaults, which find the ground from the origin.
        const char *options;
        int found;
    } cases[] = {
        {"", 1},
        {"'position', Vector3(0, 0, 10)", 0},
        // Spheres: the largest size component is the radius.
        {"'position', Vector3(0, 0, 2.9)", 0},
        {"'position', Vector3(0, 0, 2.9), 'size', 2", 1},
        {"'position', Vector3(0, 0, 2.9), 'size', Vector3(2, 2, 2)", 1},
        {"'position', Vector3(0, 0, 2.9), 'size', Vector3(1, 3, 1)", 1},
        {"'position', Vector3(0, 0, 2.9), 'size', Vector3(1, 1.5, 1)", 0},
        {"'position', Vector3(0, 0, 2.9), 'size', 2, 'size', 1", 0},
        {"'size', 2, 'position', Vector3(0, 0, 2.9), 'position', Vector3(0, 0, 10)", 0},
        // Boxes: half extents = size.
        {"'shape', 'aabb', 'position', Vector3(0, 0, 2.9), 'size', Vector3(1, 1, 1.95)", 1},
        {"'shape', 'aabb', 'position', Vector3(0, 0, 2.9), 'size', Vector3(1, 1, 1.85)", 0},
        // Capsule (0.5, 2, 0.3): radius 0.5 and a straight half part of 1.5 along the pose's y.
        {"'shape', 'capsule', 'position', Vector3(0, 2.9, 0), 'size', Vector3(0.5, 2, 0.3)", 1},
        {"'shape', 'capsule', 'position', Vector3(0, 3.1, 0), 'size', Vector3(0.5, 2, 0.3)", 0},
        {"'shape', 'capsule', 'position', Vector3(2.9, 0, 0), 'size', Vector3(0.5, 2, 0.3)", 0},
        // A quarter turn about z lays it along x; a quaternion of length 2 is the same rotation.
        {"'shape', 'capsule', 'position', Vector3(2.9, 0, 0), 'size', Vector3(0.5, 2, 0.3), "
         "'rotation', Quaternion(Vector3(0, 0, 1), math.pi / 2)",
         1},
        {"'shape', 'oobb', 'position', Vector3(2.9, 0, 0), 'size', Vector3(0.1, 1.95, 0.1), "
         "'rotation', Quaternion.from_elements(0, 0, 1.41421356, 1.41421356)",
         1},
        {"'shape', 'oobb', 'position', Vector3(2.9, 0, 0), 'size', Vector3(0.1, 1.95, 0.1)", 0},
        {"'types', 'dynamics'", 0},
        {"'types', 'statics', 'collision_filter', 'only_b'", 0},
        {"'shape', 'sphere', 'use_global_table'", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(std::string("return count(") + c.options + ")"), std::to_string(c.found)) << c.options;
    // The count alone would not show which actor was found, so this compares the returned entry
    // with the spawned one.
    EXPECT_EQ(eval("local t = PhysicsWorld.immediate_overlap(pw) return tostring(t[1] == ground)"), "true");
}

// Both forms must reject bad options during the call itself. The deferred form must also leave
// nothing queued, which the untouched global `called` shows at the end.
TEST_F(PhysicsWorldOverlapTest, OptionErrors) {
    const char *cases[][2] = {
        {"'shape', 'cone'", "Unknown shape cone"},
        {"'types', 'all'", "Unknown overlap types all"},
        {"'colour', 1", "Unknown overlap parameter colour"},
        {"'collision_filter', 'nope'", "Unknown collision filter nope"},
        {"'rotation', Vector3(0, 0, 1)", "Vector4"},
    };
    for (const auto &c : cases) {
        EXPECT_THAT(run(std::string("PhysicsWorld.immediate_overlap(pw, ") + c[0] + ")"), HasSubstr(c[1]));
        EXPECT_THAT(run(std::string("PhysicsWorld.overlap(pw, function() called = true end, ") + c[0] + ")"),
                    HasSubstr(c[1]));
    }
    EXPECT_THAT(run("PhysicsWorld.overlap(pw, nil)"), HasSubstr("No function supplied to overlap() call"));
    // A queued callback would run in this update, so without it the check on `called` would pass
    // even if a rejected query had been kept.
    next_frame();
    EXPECT_EQ(eval("return tostring(called)"), "nil");
}

TEST_F(PhysicsWorldOverlapTest, TheGlobalTableIsSharedAndRefilled) {
    EXPECT_EQ(
        run("a, na = PhysicsWorld.immediate_overlap(pw, 'use_global_table') "
            "b, nb = PhysicsWorld.immediate_overlap(pw, 'position', Vector3(0, 0, 10), 'use_global_table') "
            "c = PhysicsWorld.immediate_overlap(pw)"),
        "");
    // Reads as a == b, a ~= c, na = 1, nb = 0 and #a = 0. The second query found nothing and
    // emptied the table that `a` also refers to, so a script must use a shared result before the
    // next query that asks for the global table.
    EXPECT_EQ(eval("return tostring(a == b) .. tostring(a == c) .. na .. nb .. #a"), "truefalse100");
    // The deferred form fills the same table.
    EXPECT_EQ(run("PhysicsWorld.overlap(pw, function(t) got = t end, 'use_global_table')"), "");
    next_frame();
    EXPECT_EQ(eval("return tostring(got == a) .. #got"), "true1");
}

// The box spans z 2 to 3, within reach of the radius 3 sphere, but it is destroyed before the
// update. The callback therefore gets one actor, the ground, where a result taken at the call
// would have held two.
TEST_F(PhysicsWorldOverlapTest, CallbacksRunInTheNextUpdateWithTheLiveActors) {
    EXPECT_EQ(run("calls = {} box = PhysicsWorld.spawn_box(pw, Vector3(0, 0, 2.5), Vector3(0.5, 0.5, 0.5)) "
                  "q = PhysicsWorld.overlap(pw, function(t) calls[#calls + 1] = t end, 'size', 3) "
                  "PhysicsWorld.destroy(pw, box)"),
              "");
    EXPECT_EQ(eval("return type(q) .. #calls"), "userdata0");
    next_frame();
    EXPECT_EQ(eval("return #calls .. #calls[1] .. tostring(calls[1][1] == ground)"), "11true");
    // A second update shows that a query delivers once and does not repeat.
    next_frame();
    EXPECT_EQ(eval("return #calls"), "1");
}

TEST_F(PhysicsWorldOverlapTest, AFailingCallbackIsReportedAndFreed) {
    // The result is empty because the callback has not run yet; its error surfaces later through
    // the error callback, not here.
    EXPECT_EQ(run("n = 0 PhysicsWorld.overlap(pw, function(t) n = n + 1 error('broken callback') end)"), "");
    next_frame();
    // The second update would raise `n` to 2 if the failed query were still queued.
    next_frame();
    EXPECT_EQ(eval("return n"), "1");
    // An assertion that stops the test, since the next line indexes the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("broken callback"));
}

// Both worlds share one Lua environment, so a single snippet can queue on each and count the
// deliveries separately. Freeing must affect just the world it is given, and freeing again with
// nothing pending must be harmless.
TEST_F(PhysicsWorldOverlapTest, FreedOverlapsAreNeverDelivered) {
    World *other = application.new_world(env, WorldConfig{}, "other");
    push_userdata(env->L, other->physics_world, "PhysicsWorld");
    lua_setglobal(env->L, "pw2");
    EXPECT_EQ(run("mine, theirs = 0, 0 "
                  "PhysicsWorld.overlap(pw, function() mine = mine + 1 end) "
                  "PhysicsWorld.overlap(pw2, function() theirs = theirs + 1 end) "
                  "PhysicsWorld.free_overlaps(pw) PhysicsWorld.free_overlaps(pw)"),
              "");
    // Allowed while the world is locked.
    EXPECT_EQ(locked_step("PhysicsWorld.free_overlaps(pw)"), "");
    next_frame();
    // The second world is stepped explicitly, and its callback must still arrive: "01" means none
    // for the freed query and one for the other world's.
    other->update_scene(1.0f / 30.0f, 0.0f, {});
    EXPECT_EQ(eval("return mine .. theirs"), "01");
    // A world that goes with its overlap pending: never delivered, freed at shutdown.
    EXPECT_EQ(run("PhysicsWorld.overlap(pw2, function() theirs = theirs + 1 end)"), "");
    // Neither `other` nor `pw2` is used past this point; the check reads a plain Lua counter,
    // which has to stay at 1.
    application.release_world(other);
    next_frame();
    EXPECT_EQ(eval("return theirs"), "1");
}

// Static boxes of half extent 0.5 at z = 3, 5, 7 and 9 above the ground.
class PhysicsWorldSweepTest : public PhysicsWorldOverlapTest {
protected:
    // Runs after the base constructor, so `pw` and the ground already exist. Box i sits at z = 1 +
    // 2i, which makes `boxes[4]` the highest and the first one met from above; hence `describe`
    // expects hit i to be `boxes[5 - i]`, or else the ground. `describe` also keeps a nil result
    // ("nil") apart from an empty table ("0:").
    PhysicsWorldSweepTest() {
        EXPECT_EQ(
            run("boxes = {} for i = 1, 4 do boxes[i] = PhysicsWorld.spawn_box(pw, Vector3(0, 0, 1 + 2 * i), "
                "Vector3(0.5, 0.5, 0.5)) end "
                "top, below = Vector3(0, 0, 20), Vector3(0, 0, 9) "
                "function describe(t) if t == nil then return 'nil' end local out = {} "
                "for i, h in ipairs(t) do out[i] = string.format('%.2f/%.2f/%s', h.distance, "
                "h.position.z, tostring(h.actor == boxes[5 - i] or h.actor == ground)) end "
                "return #t .. ':' .. table.concat(out, ' ') end"),
            "");
    }
};

// From z = 20 a sphere of radius 0.25 touches the top face at 9.5 after 20 - 9.5 - 0.25 = 10.25,
// and each lower box adds 2. A sweep that hits nothing gives nil, while a maximum of 0 or a sweep
// of no length gives an empty table. At x = 2.2 a half length of 2 reaches in to x = 0.2, inside
// the box side at 0.5; turned along y, the capsule stops at 1.95 and misses even the ground.
TEST_F(PhysicsWorldSweepTest, HitsComeNearestFirstUpToTheMaximum) {
    const char *cases[][2] = {
        {"pw:linear_sphere_sweep(top, Vector3(0, 0, -20), 0.25, 3)",
         "3:10.25/9.50/true 12.25/7.50/true 14.25/5.50/true"},
        {"pw:linear_sphere_sweep(top, Vector3(0, 0, -20), 0.25, 1)", "1:10.25/9.50/true"},
        {"pw:linear_sphere_sweep(top, Vector3(0, 0, -20), 0.25, 0)", "0:"},
        {"pw:linear_sphere_sweep(Vector3(50, 0, 20), Vector3(50, 0, -20), 0.25, 3)", "nil"},
        {"pw:linear_sphere_sweep(top, top)", "0:"},
        {"pw:linear_sphere_sweep(top, Vector3(0, 0, -20), 0.25, 4, 'types', 'statics')",
         "4:10.25/9.50/true 12.25/7.50/true 14.25/5.50/true 16.25/3.50/true"},
        {"pw:linear_sphere_sweep(top, Vector3(0, 0, -20), 0.25, 3, 'types', 'dynamics')", "nil"},
        // The capsule lies along the rotation's x axis: half height 2 reaches past the boxes' side.
        {"pw:linear_capsule_sweep(Vector3(2.2, 0, 20), Vector3(2.2, 0, -20), Quaternion.identity(), 0.25, 2, "
         "1)",
         "1:10.25/9.50/true"},
        {"pw:linear_capsule_sweep(Vector3(2.2, 0, 20), Vector3(2.2, 0, -20), "
         "Quaternion(Vector3(0, 0, 1), math.pi / 2), 0.25, 2, 1)",
         "nil"},
        {"pw:linear_obb_sweep(Vector3(2.2, 0, 20), Vector3(2.2, 0, -20), Vector3(2, 0.1, 0.25), "
         "Quaternion.identity(), 2)",
         "2:10.25/9.50/true 12.25/7.50/true"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(std::string("return describe(") + c[0] + ")"), c[1]) << c[0];
    // The normal points from the struck face back against the sweep. `%g` prints a negative zero
    // as "-0", so the sign of the zero components matters here too.
    EXPECT_EQ(eval("local h = pw:linear_sphere_sweep(top, below, 0.25, 1)[1] "
                   "return string.format('%g %g %g', h.normal.x, h.normal.y, h.normal.z)"),
              "0 0 1");
}

// The shapes differ in what they accept: a maximum of 0 is an error for the capsule but an empty
// result for the sphere, and a negative radius is refused for the capsule only.
TEST_F(PhysicsWorldSweepTest, ArgumentAndOptionErrors) {
    const char *cases[][2] = {
        {"pw:linear_sphere_sweep(top, below, 0, 1)", "Sphere can't have a zero radius."},
        {"pw:linear_capsule_sweep(top, below, Quaternion.identity(), -1, 2, 1)", "Radius can't be negative."},
        {"pw:linear_capsule_sweep(top, below, Quaternion.identity(), 0.5, 0.4, 1)",
         "Half-height can't be less than radius."},
        {"pw:linear_capsule_sweep(top, below, Quaternion.identity(), 0.5, 1, 0)",
         "Max hits must be greater than zero."},
        {"pw:linear_capsule_sweep(top, below, Vector3(0, 0, 0), 0.5, 1, 1)", "Vector4"},
        {"pw:linear_sphere_sweep(top, below, 1, 1, 'types', 'x')", "Unknown sweep types x"},
        {"pw:linear_sphere_sweep(top, below, 1, 1, 'collision_filter', 'x')", "Unknown colllision filter x"},
        {"pw:linear_obb_sweep(top, below, Vector3(1, 1, 1), Quaternion.identity(), 1, 'far')",
         "Unknown sweep parameter far"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c[0]), HasSubstr(c[1])) << c[0];
    // The initial-overlap flag's value is not read; only a zero radius is refused.
    EXPECT_EQ(run("pw:linear_sphere_sweep(top, below, 1, 1, 'report_initial_overlap', false)"), "");
    EXPECT_EQ(run("pw:linear_sphere_sweep(top, below, -1, 4)"), "");
}

TEST_F(PhysicsWorldSweepTest, ACapsuleSweepWithoutRotationIsASphereSweepWithAWarning) {
    // With the rotation and half height left out, the remaining numbers are read as radius 0.25
    // and maximum 2, so the hits match those of the sphere sweep.
    EXPECT_EQ(eval("return describe(pw:linear_capsule_sweep(top, Vector3(0, 0, -20), 0.25, 2))"),
              "2:10.25/9.50/true 12.25/7.50/true");
    // `ElementsAre` wants exactly this one line, so any further Lua message in the list would fail
    // the test.
    EXPECT_THAT(
        lines("Lua", true),
        testing::ElementsAre("warning: PhysicsWorld.linear_capsule_sweep() called without rotation and "
                             "half_height. Use PhysicsWorld.linear_sphere_sweep() for swept sphere "
                             "tests."));
}

// Between start and stop, sweeps take their result and hit tables from a pool. `ha` and `hb` are
// saved beforehand because `a[1]` and `b[1]` are gone once the stop empties the tables. Using
// tables as keys of `seen` compares them by identity, and also keeps them alive so that a
// collected table's address cannot turn up again as a false repeat.
TEST_F(PhysicsWorldSweepTest, PooledTablesAreDistinctAndEmptiedAtTheStop) {
    EXPECT_EQ(
        run("PhysicsWorld.start_reusing_sweep_tables() "
            "a = pw:linear_sphere_sweep(top, below, 0.25, 1) b = pw:linear_sphere_sweep(top, below, 0.25, 1) "
            "ha, hb = a[1], b[1] "
            "seen, distinct = {}, true "
            "for i = 1, 30 do local t = pw:linear_sphere_sweep(top, below, 0.25, 1) "
            "for _, x in ipairs({t, t[1]}) do if seen[x] then distinct = false end seen[x] = true end end "
            "last = pw:linear_sphere_sweep(top, below, 0.25, 1) "
            "PhysicsWorld.stop_reusing_sweep_tables()"),
        "");
    // `next` returns nil for an empty table, so the four trailing nils show both results and both
    // hits emptied. Scripts must copy what they need before the stop.
    EXPECT_EQ(
        eval("return tostring(a ~= b) .. tostring(distinct) .. tostring(next(a)) .. tostring(next(b)) .. "
             "tostring(next(ha)) .. tostring(next(hb))"),
        "truetruenilnilnilnil");
    // Past the pool's tables a span gets fresh ones, which the stop leaves alone.
    EXPECT_EQ(eval("return #last .. ' ' .. last[1].distance"), "1 10.25");
    // A second span hands out the pool from its start again, so `c` is the same table as `a`. The
    // sweep after the stop gets a table of its own, and its contents remain.
    EXPECT_EQ(run("PhysicsWorld.start_reusing_sweep_tables() c = pw:linear_sphere_sweep(top, below, 0.25, 1) "
                  "PhysicsWorld.stop_reusing_sweep_tables() d = pw:linear_sphere_sweep(top, below, 0.25, 1)"),
              "");
    EXPECT_EQ(eval("return tostring(c == a) .. tostring(d ~= a) .. describe(d)"),
              "truetrue1:10.25/9.50/true");
}

} // namespace
} // namespace tarrowen::test
