/*
 * Binds script-made shading environments to loaded resources and reads the result back from the
 * world. The two resources differ in one float, 1 for `env/day` and 2 for `env/night`, so the
 * value in an environment's buffer tells which resource it was last bound to. Scripts reach the
 * environments through the World module, while the checks look directly at the world's
 * `shading_environments` list.
 */
#include "application/rendering/shading_environment.h"
#include "game_data/shading_environment_writer.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// The World module's shading-environment functions over loaded "shading_environment" resources.
class WorldShadingEnvironmentTest : public ScriptWorldTest {
protected:
    WorldShadingEnvironmentTest() {
        resources.register_type("shading_environment");
        add_environment("env/day", 1.0f);
        add_environment("env/night", 2.0f);
    }
    ~WorldShadingEnvironmentTest() override {
        // The world goes first, while the resources its environments were created from still
        // exist; those are deleted after it.
        if (world) application.release_world(world);
        world = nullptr;
        for (ShadingEnvironmentResource *r : environments)
            make_delete(allocator, r);
    }
    void add_environment(const char *name, float fog) {
        ShadingEnvironmentWriter w;
        // One variable at offset 0 and a 4-byte settings block: this is the layout `fog` relies on
        // when it copies four bytes from the start of the buffer.
        w.variables = {{0, 1, "fog", 0}};
        w.settings = {{"default", ShadingEnvironmentWriter::block(4, {{0, fog}}), {1.0f}}};
        ArchiveOver in(allocator, w.write());
        const IdString64 id(name);
        environments.push_back(static_cast<ShadingEnvironmentResource *>(
            shading_environment_resource::load(nullptr, &id, in.archive, allocator, nullptr)));
        add_resource("shading_environment", name, environments.back());
    }
    float fog(u32 i) const {
        float v;
        memcpy(&v, world->shading_environments[i]->buffer.data(), 4);
        return v;
    }

    std::vector<ShadingEnvironmentResource *> environments;
};

TEST_F(WorldShadingEnvironmentTest, ScriptsCreateRebindAndDestroyEnvironments) {
    EXPECT_EQ(run("World = tarrowen.World e = World.create_shading_environment(world, 'env/day')"), "");
    ASSERT_EQ(world->shading_environments.size(), 1u);
    EXPECT_EQ(world->shading_environments[0]->tag, u32(ShadingEnvironment::TYPE_TAG));
    EXPECT_EQ(fog(0), 1.0f);
    EXPECT_EQ(run("World.set_shading_environment(world, e, '')"), "");
    EXPECT_EQ(fog(0), 1.0f) << "an empty name changes nothing";
    EXPECT_EQ(run("World.set_shading_environment(world, e, 'env/night')"), "");
    EXPECT_EQ(fog(0), 2.0f);
    EXPECT_EQ(run("World.destroy_shading_environment(world, e)"), "");
    EXPECT_TRUE(world->shading_environments.empty());
    EXPECT_THAT(run("World.create_shading_environment(world)"), HasSubstr("default_shading_environment"))
        << "no render configuration names a default";
}

TEST_F(WorldShadingEnvironmentTest, DestroyingAnEnvironmentOfAnotherWorldIsFatalNamingTheWorld) {
    ShadingEnvironment *mine = world->create_shading_environment(IdString64("env/day"));
    // Built directly on the same proxy, not through `create_shading_environment`, so it is absent
    // from the world's list although it is a valid object.
    ShadingEnvironment stranger(allocator, world->proxy);
    CrashCapture crash;
    // The destroy call is fatal, so it runs inside the crash capture, which leaves its message in
    // `reports`.
    crash.exit_code_of([&] { world->destroy_shading_environment(&stranger); });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message, HasSubstr("Shading environment not found in world 'main'"));
    ASSERT_EQ(world->shading_environments.size(), 1u);
    EXPECT_EQ(world->shading_environments[0], mine) << "the list is untouched";
}

} // namespace
} // namespace tarrowen::test
