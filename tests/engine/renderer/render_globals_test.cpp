/*
 * Checks the life cycle of the global render tables and the insert and lookup rules of the
 * fallback names, mip skips, debug switches and shader profile ids. The tables are shared global
 * state, so the fixture runs init before a test and shutdown after it. Its destructor then
 * verifies that the test allocator holds no blocks.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/shader_pass_flags.h"
#include "support/test_allocator.h"

#include <string>

namespace tarrowen::test {
namespace {

class RenderGlobalsTest : public testing::Test {
protected:
    RenderGlobalsTest() { render_globals::init(allocator); }
    ~RenderGlobalsTest() override {
        // Shutdown has to come before the check, and both run while the allocator member is still
        // alive.
        render_globals::shutdown();
        EXPECT_TRUE(allocator.blocks.empty()) << "the render globals leak";
    }

    TestAllocator allocator;
};

TEST_F(RenderGlobalsTest, InitMakesEmptyTablesAndShutdownFreesThem) {
    EXPECT_TRUE(render_globals::initialized());
    EXPECT_TRUE(render_globals::shader_pass_flags().flags.empty());
    EXPECT_TRUE(render_globals::settings().entries.empty());
    EXPECT_TRUE(render_globals::caps().entries.empty());
    EXPECT_TRUE(render_globals::shader_profiles().empty());
    EXPECT_EQ(render_globals::frame_flag(), 1u);

    // Filled tables are freed too, and a second init starts afresh.
    render_globals::settings().entries.resize(1);
    // The string takes memory of its own from the allocator, so freeing the entries array alone
    // would leave a block behind.
    render_globals::settings().entries[0].value.set_string(allocator, "text");
    render_globals::set_fallback_name(1, 2);
    // Called without a shutdown in between: init itself must drop the old contents, or the final
    // block count would not be zero.
    render_globals::init(allocator);
    EXPECT_TRUE(render_globals::settings().entries.empty());
    EXPECT_EQ(render_globals::fallback_name(1), 0u);
    render_globals::shutdown();
    EXPECT_FALSE(render_globals::initialized());
    EXPECT_TRUE(allocator.blocks.empty());
    // Restores the initialized state that the fixture's destructor expects to shut down.
    render_globals::init(allocator);
}

TEST_F(RenderGlobalsTest, SortedPairTablesReplaceAPresentKey) {
    const char *names[] = {"m", "c", "x", "a"};
    for (const char *name : names)
        render_globals::set_fallback_name(IdString32(name).id(),
                                          IdString32((std::string(name) + "1").c_str()).id());
    // Overwrites the value for c in place; the loop below confirms that the neighbouring pairs are
    // untouched.
    render_globals::set_fallback_name(IdString32("c").id(), IdString32("c2").id());
    for (const char *name : {"m", "x", "a"})
        EXPECT_EQ(render_globals::fallback_name(IdString32(name).id()),
                  IdString32((std::string(name) + "1").c_str()).id())
            << name;
    EXPECT_EQ(render_globals::fallback_name(IdString32("c").id()), IdString32("c2").id());
    // A key that was never set yields 0, not the value of a nearby key.
    EXPECT_EQ(render_globals::fallback_name(IdString32("b").id()), 0u);

    render_globals::set_mip_skip(7, 2);
    // Key 3 is added after 7 but sorts before it, so the later write to 7 must find the moved
    // pair. Key 5 falls between them and must still read as 0.
    render_globals::set_mip_skip(3, 1);
    render_globals::set_mip_skip(7, 4);
    EXPECT_EQ(render_globals::mip_skip(7), 4u);
    EXPECT_EQ(render_globals::mip_skip(3), 1u);
    EXPECT_EQ(render_globals::mip_skip(5), 0u);
}

TEST_F(RenderGlobalsTest, ASwitchIsRegisteredOnce) {
    render_debug::register_switch("wireframe", "first");
    render_debug::register_switch("overdraw", "other");
    // Unlike the pair tables, a repeated switch name keeps its first entry, so the help text stays
    // "first".
    render_debug::register_switch("wireframe", "second");
    const render_debug::Switch *s = render_debug::find_switch(IdString32("wireframe").id());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->help, "first");
    EXPECT_STREQ(s->name, "wireframe");
    EXPECT_EQ(s->value, 0);
    EXPECT_NE(render_debug::find_switch(IdString32("overdraw").id()), nullptr);
    EXPECT_EQ(render_debug::find_switch(IdString32("unknown").id()), nullptr);
}

TEST_F(RenderGlobalsTest, ShaderProfileIds) {
    EXPECT_EQ(render_globals::shader_profile_id(0), IdString32("D3D_SM_3_0").id());
    EXPECT_EQ(render_globals::shader_profile_id(1), IdString32("D3D_SM_4_0").id());
    EXPECT_EQ(render_globals::shader_profile_id(2), IdString32("D3D_SM_5_0").id());
}

} // namespace
} // namespace tarrowen::test
