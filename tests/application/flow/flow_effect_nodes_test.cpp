/*
 * Runs the flow nodes that play level stories and particle effects, and compares the calls they
 * make with expected text. The fixture swaps the world's particle world and storyteller for
 * recording ones and loads a level with two stories and one effect. A test fills a node's slots,
 * runs one of its ports, then looks at the recorder's log, the output slot and the ports listed by
 * fired(). The recorders also answer the nodes' questions, such as whether an effect still plays,
 * so their answers steer what a node does next.
 */
#include "application/flow/flow_scene_test_support.h"
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/story/story_data.h"
#include "application/story/storyteller.h"
#include "engine/scene/material.h"
#include "game_data/level_writer.h"
#include "support/material_resource.h"
#include "support/story_writer.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

// Joins n floats as whole hundredths, so {1, 2, 3} becomes "100,200,300". Rounding hides the noise
// of a rotated matrix: 0.9999999 gives 100 and a tiny negative value gives 0.
std::string hundredths(const float *v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(int(lroundf(v[i] * 100.0f)));
    return out;
}

// A particle world that notes the calls that matter here; ids count up from 1.
struct RecordingParticles : ParticleWorld {
    u32 create_particles(u64 name, const Matrix4x4 &pose) override {
        // Row 3 of the pose is the position and row 0 the x axis, so one entry shows both where
        // the effect starts and how it is turned.
        log.push_back("create " + std::string(name == IdString64("fx/spark").id() ? "spark " : "? ") +
                      hundredths(&pose.m[3][0], 3) + " x " + hundredths(&pose.m[0][0], 3));
        return ++last;
    }
    void link_particles(u32 id, Unit *, const ParticleNode &node, const Matrix4x4 &local,
                        u32 policy) override {
        log.push_back("link " + std::to_string(id) + " node " + std::to_string(node.node) + " at " +
                      hundredths(&local.m[3][0], 3) + " policy " + std::to_string(policy));
    }
    void destroy_particles(u32 id) override { log.push_back("destroy " + std::to_string(id)); }
    void stop_spawning_particles(u32 id) override { log.push_back("stop " + std::to_string(id)); }
    bool are_particles_endless(u32) override { return endless; }
    // Says yes for every id handed out so far, even after stop or destroy. A node therefore has to
    // forget the id itself before a later start can create again.
    bool are_particles_playing(u32 id) override { return id != 0 && id <= last; }
    void particles_resource_name(u64 &out, u32 id) override {
        // Id 1 alone has a name. Id 2 yields 0, which the variable test uses as an effect whose
        // resource is not known.
        out = id == 1 ? IdString64("fx/spark").id() : 0;
    }
    u32 find_particles_variable(u64, u32 variable) override {
        return variable == IdString32("colour").id() ? 3u : u32(NO_VARIABLE);
    }
    void set_particles_variable(u32 id, u32 variable, const Vector3 &v) override {
        log.push_back("variable " + std::to_string(id) + " " + std::to_string(variable) + " " +
                      hundredths(&v.x, 3));
    }
    // The rest is not called by these nodes.
    void reload_particles(u64, u64, u64) override {}
    void move_particles(u32, const Matrix4x4 &) override {}
    void unlink_scene_graph(const SceneGraph *) override {}
    void set_particles_life_time(u32, float) override {}
    bool has_particles_material(u32, u32) override { return false; }
    void set_particles_material_scalar(u32, u32, u32, float) override {}
    void set_particles_material_vector2(u32, u32, u32, const Vector2 &) override {}
    void set_particles_material_vector3(u32, u32, u32, const Vector3 &) override {}
    void set_particles_material_vector4(u32, u32, u32, const Vector4 &) override {}
    void set_particles_material_matrix4x4(u32, u32, u32, const Matrix4x4 &) override {}
    void set_particles_material_color(u32, u32, u32, const Vector4 &) override {}
    void update(Array<u8> &, Array<u32> &, u32) override {}
    void skip_particles_time(u32, float) override {}
    void set_particles_light_intensity(float) override {}
    void set_particles_light_intensity_exponent(u32, float) override {}
    void answer_ray_cast(const ParticleRequestHeader &, const ParticleRayHit &) override {}
    void answer_vector_field(const ParticleRequestHeader &, const Vector4 *) override {}
    void answer_heightfield(const ParticleRequestHeader &, const float *) override {}

    std::vector<std::string> log;
    u32 last = 0;
    bool endless = false;
};

// A storyteller that notes its calls and keeps the time callbacks; every story is 10 s long and a
// level's story i plays as id 5 + i.
struct RecordingStoryteller : Storyteller {
    // Finds the story by its address in the level's table: the first plays as id 5, the second as
    // 6. A story that is not in the table gives 0.
    u32 play(const Level *level, const void *story, const Matrix4x4 &, u32, Unit *const *) override {
        const u32 table = level_resource::header(level->resource()).stories;
        for (u32 i = 0; i < story_data::story_count(level->resource(), table); ++i)
            if (story_data::story(level->resource(), table, i) == story) return 5 + i;
        return 0;
    }
    void stop(u32 id) override { note("stop", id); }
    void stop_level(const Level *) override {}
    float time(u32) override { return 0.0f; }
    void set_time(u32 id, float t) override { note("time", id, t); }
    void set_speed(u32 id, float s) override { note("speed", id, s); }
    void set_restore_animation_when_idle(u32, bool) override {}
    bool is_playing(u32) override { return true; }
    void set_loop_mode(u32 id, u32 mode) override { note("mode", id, float(mode)); }
    void set_loop_range(u32 id, float start, float end) override { note("range", id, start, end); }
    float length(u32) override { return 10.0f; }
    void update_time(float) override {}
    void update() override {}
    void set_event_callback(u32, u32, const StoryCallback &) override {}
    void add_time_callback(u32 id, float t, const StoryCallback &callback) override {
        note("at", id, t);
        // Keeps a copy so that a test can fire the callback itself, as no story time passes here.
        callbacks.push_back(callback);
    }
    // A value of -1 counts as absent and is left out of the text. The id is printed as signed, so
    // 0xFFFFFFFF reads "-1".
    void note(const char *what, u32 id, float a = -1, float b = -1) {
        std::string line = std::string(what) + " " + std::to_string(i32(id));
        for (float v : {a, b})
            if (v != -1) line += " " + hundredths(&v, 1);
        log.push_back(line);
    }
    std::vector<std::string> log;
    std::vector<StoryCallback> callbacks;
};

// Nodes run in a level's flow, with the world's particle world and storyteller recording. The level
// has two stories and one effect, placed but not started.
class FlowEffectNodes : public FlowSceneTest {
protected:
    FlowEffectNodes() {
        make_world(false);
        real_particles = world->particle_world;
        real_storyteller = world->storyteller;
        world->particle_world = &particles;
        world->storyteller = &stories;
        resources.register_type("level");
        for (const char *name :
             {"core/editor_slave/materials/prototype_set", "core/editor_slave/materials/volume"})
            add("material", name, &materials);
        LevelWriter w;
        w.effects.resize(1);
        w.effects[0].name = IdString64("fx/spark").id();
        w.effects[0].placement.position = {1, 2, 3};
        w.effects[0].start = 0;
        w.stories = StoryWriter::table({{1, StoryWriter().write()}, {2, StoryWriter().write()}});
        ArchiveOver in(allocator, w.write());
        const IdString64 name("levels/effects");
        block = level_resource::load(nullptr, &name, in.archive, allocator, nullptr);
        add("level", "levels/effects", block);
        level = world->load_level(block, name.id(), identity(), 1);
    }
    ~FlowEffectNodes() override {
        // The level goes before the resource block it was loaded from, because it still refers to
        // that block.
        world->destroy_level(level);
        level_resource::destroy(nullptr, block, allocator, nullptr);
        // The recorders are members and die before the base class part does, so the world must not
        // be left pointing at them.
        world->particle_world = real_particles;
        world->storyteller = real_storyteller;
    }

    // Makes a node that runs in the level's flow, so that indices in its data find the level's
    // stories and effects. The context's unit stays null unless the test sets owner beforehand.
    std::unique_ptr<Node> level_node(u32 type, std::vector<u32> data, u32 lists = 0) {
        auto n = node(type, std::move(data), lists, &level->flow_owner);
        n->c.unit = owner;
        return n;
    }

    Material material{memory_globals::default_allocator(), nullptr};
    SingleMaterialResource materials{&material};
    RecordingParticles particles;
    RecordingStoryteller stories;
    ParticleWorld *real_particles;
    Storyteller *real_storyteller;
    void *block;
    Level *level;
    Unit *owner = nullptr; // the unit the flow's callbacks need alive
};

using Lines = std::vector<std::string>;

// The case columns hold slots or NC, and an unconnected input must make no call. A range needs
// just one connected bound: the missing start becomes 0 and the missing end the story's length, 10
// s, shown as 1000.
TEST_F(FlowEffectNodes, PlayLevelStoryAppliesWhatIsConnected) {
    struct Case {
        const char *what;
        u32 start, speed, mode, loop_start, loop_end;
        const char *mode_text;
        Lines calls;
    } cases[] = {
        {"nothing connected", NC, NC, NC, NC, NC, "", {}},
        {"only the loop end", NC, NC, NC, NC, SLOT_E, "", {"range 6 0 800"}},
        {"only the loop start", NC, NC, NC, SLOT_D, NC, "", {"range 6 100 1000"}},
        {"start, speed and a mode",
         SLOT_A,
         SLOT_B,
         TEXT_A,
         NC,
         NC,
         "ping_pong",
         {"time 6 50", "speed 6 200", "mode 6 200"}},
        {"a mode of another name", NC, NC, TEXT_A, NC, NC, "sideways", {}},
    };
    for (const Case &c : cases) {
        stories.log.clear();
        // The leading 1 is the story's index in the level, which the recorder plays as id 5 + 1 =
        // 6.
        auto n = level_node(46, {1, c.start, c.speed, c.mode, c.loop_start, c.loop_end, SLOT_C, 0, NC}, 2);
        n->set(SLOT_A, 0.5f);
        n->set(SLOT_B, 2.0f);
        n->set(SLOT_D, 1.0f);
        n->set(SLOT_E, 8.0f);
        n->set_text(TEXT_A, c.mode_text);
        n->run(0);
        EXPECT_EQ(n->get<u32>(SLOT_C), 6u) << c.what;
        EXPECT_EQ(stories.log, c.calls) << c.what;
    }
    // Port 0 fires once per case, even for the mode name that is not known.
    EXPECT_EQ(fired(), std::vector<u32>(std::size(cases), 0));

    // A node without its story does nothing.
    auto none = level_node(46, {0xFFFFFFFF, NC, NC, NC, NC, NC, SLOT_C, 0, NC}, 2);
    none->run(0);
    none->run(1);
    EXPECT_EQ(fired().size(), std::size(cases));
}

TEST_F(FlowEffectNodes, StoryEventTimesFireTheirListsAndStoppingForgetsTheId) {
    owner = spawn(unit_resource("owner"));
    // The last two values announce 2 event times that start at SLOT_A, four bytes apart. Their
    // lists follow the first two, which makes four lists in all.
    auto n = level_node(46, {0, NC, NC, NC, NC, NC, SLOT_C, 2, SLOT_A}, 4);
    n->set(SLOT_A, 1.0f);
    n->set(SLOT_A + 4, 2.5f);
    n->run(0);
    EXPECT_EQ(stories.log, (Lines{"at 5 100", "at 5 250"}));
    ASSERT_EQ(stories.callbacks.size(), 2u);
    const PlayingStory story(allocator);
    for (const StoryCallback &callback : stories.callbacks)
        callback.function(const_cast<u64 *>(callback.data), story, 0.0f, 1.0f);
    // Port 0 comes from the start. Event time i fires port 2 + i, so 1.0 s gives 2 and 2.5 s gives
    // 3.
    EXPECT_EQ(fired(), (std::vector<u32>{0, 2, 3}));

    n->run(1);
    // Stopping overwrites the output with this value, so the second stop passes on -1 and cannot
    // reach story 5 again.
    EXPECT_EQ(n->get<u32>(SLOT_C), 0xFFFFFFFFu);
    n->run(1);
    EXPECT_EQ(stories.log, (Lines{"at 5 100", "at 5 250", "stop 5", "stop -1"}));

    // Once the flow's unit is gone its story events fire nothing.
    world->destroy_unit(owner);
    fired().clear();
    stories.callbacks[0].function(stories.callbacks[0].data, story, 0.0f, 1.0f);
    EXPECT_TRUE(fired().empty());
}

TEST_F(FlowEffectNodes, ParticleEffectsStartAtTheUnitNodeOrInWorldSpace) {
    // The unit stands at x = 10 and the offset is {1, 2, 3}, so the effect starts at {11, 2, 3}.
    // Node 1 and the root give the same pose here; just the link entry tells which one was chosen.
    Unit *unit = spawn(unit_resource("holder", 3), at(10, 0, 0));
    const u64 node_1 = u64(1001) << 32, missing = u64(77) << 32; // identity_graph names node i 1000 + i
    struct Case {
        const char *what;
        bool with_unit;
        u64 node;
        Lines calls;
    } cases[] = {
        {"world space", false, node_1, {"create spark 100,200,300 x 0,100,0"}},
        {"named node",
         true,
         node_1,
         {"create spark 1100,200,300 x 0,100,0", "link 2 node 1 at 100,200,300 policy 2"}},
        {"missing node: the root",
         true,
         missing,
         {"create spark 1100,200,300 x 0,100,0", "link 3 node 0 at 100,200,300 policy 2"}},
    };
    for (const Case &c : cases) {
        particles.log.clear();
        auto n = node(11, {TEXT_A, SLOT_A, SLOT_B, 2, SLOT_C, SLOT_D, c.with_unit ? SLOT_E : NC, 160});
        n->set_text(TEXT_A, "fx/spark");
        n->set(SLOT_A, c.node);
        n->set(SLOT_B, 1u);
        n->set(SLOT_C, Vector3{1, 2, 3});
        n->set(SLOT_D, Quaternion{0, 0, 0.70710677f, 0.70710677f}); // x turns to y
        // Filled in for each case, but the world space case leaves the input unconnected, and that
        // alone decides.
        n->set(SLOT_E, unit->reference);
        n->run(0);
        EXPECT_EQ(particles.log, c.calls) << c.what;
        EXPECT_EQ(n->get<u32>(160), particles.last) << c.what;
    }
    EXPECT_TRUE(fired().empty());
}

TEST_F(FlowEffectNodes, AnEndlessEffectStartsOnceAndStopAndDestroyUseTheStoredId) {
    Unit *unit = spawn(unit_resource("holder"));
    for (bool endless : {true, false}) {
        particles.log.clear();
        particles.endless = endless;
        auto n = node(11, {TEXT_A, NC, NC, 0, NC, NC, NC, SLOT_A});
        n->set_text(TEXT_A, "fx/spark");
        n->run(0);
        n->run(0);
        // The second start of an endless effect finds the stored id still playing and creates
        // nothing. An effect that ends by itself is created anew and the slot takes the newer id,
        // so stop and destroy reach that one.
        EXPECT_EQ(particles.log.size(), endless ? 1u : 2u) << endless;
        EXPECT_EQ(n->get<u32>(SLOT_A), particles.last);
        n->run(1);
        n->run(2);
        EXPECT_EQ(n->get<u32>(SLOT_A), 0u);
        const std::string last = std::to_string(particles.last);
        EXPECT_EQ(particles.log.back(), "destroy " + last);
        EXPECT_EQ(particles.log[particles.log.size() - 2], "stop " + last);
    }
    // A unit that is connected but gone starts nothing.
    particles.log.clear();
    auto gone = node(11, {TEXT_A, NC, NC, 0, NC, NC, SLOT_B, SLOT_A});
    gone->set_text(TEXT_A, "fx/spark");
    // The reference is stored while the unit lives and goes stale below. The node must then not
    // fall back to world space, as it does for an unconnected unit.
    gone->set(SLOT_B, unit->reference);
    world->destroy_unit(unit);
    gone->run(0);
    EXPECT_TRUE(particles.log.empty());
}

// Starting outputs the running id (the new one, or the one already playing); destroying outputs
// the id it had; stopping and other ports the entry as it stands.
TEST_F(FlowEffectNodes, LevelParticleEffectsOutputTheirEntries) {
    auto n = level_node(32, {0, SLOT_A});
    // The level has one effect, so index 4 lies past the end and each of the three ports outputs
    // 0xFFFFFFFF.
    auto past = level_node(32, {4, SLOT_B});
    // The steps share one entry, so their order matters: start, start while playing, stop, a port
    // without an action, destroy, stop on the emptied entry, start again. The last one outputs 2
    // because the recorder hands out a new id.
    const struct {
        u32 port, output;
        const char *particles; // the particle world's call, if any
    } steps[] = {{0, 1, "create spark 100,200,300 x 100,0,0"},
                 {0, 1, ""},
                 {1, 1, "stop 1"},
                 {5, 1, ""},
                 {2, 1, "destroy 1"},
                 {1, 0xFFFFFFFE, ""},
                 {0, 2, "create spark 100,200,300 x 100,0,0"}};
    for (const auto &s : steps) {
        particles.log.clear();
        n->run(s.port);
        EXPECT_EQ(n->get<u32>(SLOT_A), s.output) << s.port;
        EXPECT_EQ(particles.log, *s.particles ? Lines{s.particles} : Lines{}) << s.port;
    }
    for (u32 port : {0u, 1u, 2u}) {
        past->run(port);
        EXPECT_EQ(past->get<u32>(SLOT_B), 0xFFFFFFFFu) << port;
    }
}

TEST_F(FlowEffectNodes, ParticleVariablesAreSetByName) {
    struct Case {
        u32 id;
        const char *variable;
        Lines calls;
    } cases[] = {{1, "colour", {"variable 1 3 100,50,0"}}, {1, "size", {}}, {2, "colour", {}}};
    // No effect is created here, so the recorder's answers alone decide. Id 1 has a resource name
    // and colour maps to variable 3. There is no variable for size, and id 2 fails on its missing
    // name, since colour itself would be found.
    for (const Case &c : cases) {
        particles.log.clear();
        auto n = node(277, {SLOT_A, TEXT_A, SLOT_B}, 1);
        n->set(SLOT_A, c.id);
        n->set_text(TEXT_A, c.variable);
        n->set(SLOT_B, Vector3{1, 0.5f, 0});
        n->run();
        EXPECT_EQ(particles.log, c.calls) << c.variable << " " << c.id;
    }
    // The out port fires in the two cases that set nothing as well.
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0, 0}));
}

} // namespace
} // namespace tarrowen::test
