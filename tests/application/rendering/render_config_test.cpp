/*
 * Loads render configurations written as text and checks the state they leave behind: settings and
 * caps, pass flags, layers, viewport templates, global resources, generators and shader libraries.
 * The tests follow a configuration through first load, reload and unload, with the values from
 * settings.ini and the user laid over it, and once with rendering off. The last test changes
 * single variables while the interface runs. What the render thread does shows in the device's
 * calls, the log and the lookup steps, and several tests wait for it with `sync` before they look.
 */
#include "render_config_fixture.h"

#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/renderer/viewport.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Gives the decimal id in the form `step` writes, so that expected steps can be spelled by name.
std::string id64(const char *name) {
    return std::to_string(IdString64(name).id());
}

// The configuration is left at the fixture's "{}", so everything found here was added by the load
// itself.
TEST_F(RenderConfigTest, AnEmptyConfigurationStillHasTheDebugLayerConfigurationViewportAndDevelopmentCap) {
    start();
    load(RenderInterface::CONFIG_FIRST_LOAD);

    const LayerManager::LayerConfig *debug = ri->layer_manager->find(IdString32("tarrowen_debug"));
    ASSERT_NE(debug, nullptr);
    // Stops the test here if the list has another length, because the next line takes a reference
    // to its first element.
    ASSERT_EQ(debug->layers.size(), 1u);
    const LayerManager::Layer &gui = debug->layers[0];
    EXPECT_EQ(gui.name, IdString32("gui"));
    EXPECT_EQ(gui.sort, u32(LayerManager::BACK_FRONT));
    EXPECT_EQ(gui.sort_key, u64(1) << 55);
    EXPECT_EQ(gui.render_targets[0], IdString32("back_buffer"));
    EXPECT_TRUE(gui.render_targets[1].empty());
    EXPECT_TRUE(gui.resource_generator.empty());

    const ViewportTemplate *t = ri->find_viewport_template(IdString32("tarrowen_debug"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->layer_config, IdString32("tarrowen_debug"));
    EXPECT_EQ(t->output_rt, IdString32("back_buffer"));
    EXPECT_TRUE(t->output_dst.empty());
    EXPECT_TRUE(t->resources.entries.empty());

    ASSERT_NE(cap("development"), nullptr);
    EXPECT_EQ(cap("development")->kind, u32(render_settings::BOOL));
    EXPECT_EQ(cap("development")->b, 0);
}

// One bad entry must not cost the others their place: `broken` leaves a log line and no template,
// while `main` and `aux` load as usual.
TEST_F(RenderConfigTest, ANilViewportIsReportedAndTheOthersLoadSorted) {
    CapturedLog log;
    config = ConfigText(
        "viewports = { broken = null, main = { layer_config = \"lit\", output_rt = \"back_buffer\" "
        "}, aux = { layer_config = \"aux\" } }");
    start();
    load(RenderInterface::CONFIG_FIRST_LOAD);
    EXPECT_TRUE(log.contains("Nil viewport name"));
    EXPECT_EQ(ri->find_viewport_template(IdString32("broken")), nullptr);
    ASSERT_NE(ri->find_viewport_template(IdString32("main")), nullptr);
    EXPECT_EQ(ri->find_viewport_template(IdString32("main"))->layer_config, IdString32("lit"));
    // The three are `main`, `aux` and the built-in `tarrowen_debug`; `broken` adds none.
    ASSERT_EQ(ri->viewport_templates.size(), 3u);
    // The order is that of the hashed names, not of the alphabet. The strict comparison also rules
    // out two templates of one name.
    for (u32 i = 1; i < ri->viewport_templates.size(); ++i)
        EXPECT_LT(ri->viewport_templates[i - 1].name, ri->viewport_templates[i].name);
}

// The configuration's own values decide the type and length an override must have. An override
// that does not fit leaves the old value and a warning, and one whose name the configuration lacks
// is dropped without a word.
TEST_F(RenderConfigTest, OverridesOfTheWrongTypeOrLengthAreSkippedWithTheirWarning) {
    CapturedLog log;
    config = ConfigText(
        "render_settings = { vec = [1, 2, 3], vec2 = [0, 0, 0], ini_float = 1.0, user_float = 1.0, "
        "flag = true, name = \"a\" } win_caps = { cap_float = 1.0 }");
    settings =
        ConfigText("win32 = { render_settings = { vec = [5, 6], ini_float = 3, name = \"b\", unknown = 1 } "
                   "win_caps = { cap_float = \"high\", unknown_cap = 2 } }");
    parse_user("{ render_settings = { user_float = 7, flag = \"yes\", vec2 = [4, 5], unknown = 1 } "
               "texture_settings = { characters = 2.7, props = 1 } }");
    start();
    load(RenderInterface::CONFIG_FIRST_LOAD);

    // A shorter array from settings.ini is reported as a type difference, though both are arrays
    // of numbers; the user's `vec2` below gets a message of its own about the length.
    EXPECT_TRUE(log.contains("Type of ini specified render setting: `vec` differs -- skipping"));
    EXPECT_EQ(floats(setting("vec")), (std::vector<float>{1, 2, 3}));
    // The override is the whole number 3 and the setting a float, which is no mismatch: it arrives
    // as 3.0.
    EXPECT_EQ(setting("ini_float")->f, 3.0f);
    EXPECT_STREQ(setting("name")->string->c_str(), "b");
    EXPECT_EQ(setting("user_float")->f, 7.0f);
    EXPECT_TRUE(log.contains("Type of user specified render setting: `flag` differs -- skipping"));
    EXPECT_EQ(setting("flag")->b, 1);
    EXPECT_TRUE(log.contains("Array length of user specified render setting: `vec2` differs -- skipping"));
    // The user's [4, 5] is refused as a whole: the first element is still 0, not 4.
    EXPECT_EQ((*setting("vec2")->floats)[0], 0.0f);
    EXPECT_TRUE(log.contains("Type of ini specified render caps: `cap_float` differs -- skipping"));
    EXPECT_EQ(cap("cap_float")->f, 1.0f);
    // Covers `unknown` in both sources and `unknown_cap`, since any message naming one of them
    // would contain this text.
    EXPECT_FALSE(log.contains("unknown"));
    // The fraction is cut off, not rounded: 2.7 gives a skip of 2.
    EXPECT_EQ(render_globals::mip_skip(IdString32("characters").id()), 2u);
    EXPECT_EQ(render_globals::mip_skip(IdString32("props").id()), 1u);
}

TEST_F(RenderConfigTest, FirstLoadAppliesIniCapsOnTheRenderThreadThenResourcesGeneratorsAndLookupTables) {
    config = ConfigText("win_caps = { a = false, b = 1.0 } shader_pass_flags = [\"opaque\", \"shadow\"] "
                        "global_resources = [{ type = \"render_target\", name = \"hdr\", width = 8, height = "
                        "8, format = \"R8\" }] "
                        "shader_libraries = [\"core\"] lookup_tables = [\"lut_a\", \"lut_b\"] "
                        "resource_generators = { lut_a = { modifiers = [] } }");
    // The caps stand at the root of the settings here and under `win32` in the test above;
    // overrides from both places reach the caps.
    settings = ConfigText("win_caps = { a = true, b = 2 }");
    start();
    CapturedLog log;
    load(RenderInterface::CONFIG_FIRST_LOAD);
    // Caps, resources and lookup tables are handled on the render thread, so nothing below may be
    // checked before this fence has passed.
    sync();

    EXPECT_EQ(cap("a")->b, 1);
    EXPECT_EQ(cap("b")->f, 2.0f);
    EXPECT_TRUE(render_globals::shader_pass_flags().has_flag(IdString32("shadow")));
    EXPECT_NE(ri->global_resources->find(IdString32("hdr")), nullptr);
    // The global set refers to the device's own back buffer resource, not to a copy, so the
    // addresses must match.
    EXPECT_EQ(ri->global_resources->find(IdString32("back_buffer")), &device->back_buffer->resource);
    EXPECT_THAT(device->calls, testing::Contains(HasSubstr("create_render_target")));
    // The group comes first because its list names the library. The exact match also rules out a
    // second lookup of either.
    EXPECT_THAT(steps, ElementsAre("group " + id64("core"), "shader_library " + id64("core_lib")));
    EXPECT_THAT(online_groups(), ElementsAre(IdString64("core").id()));
    ASSERT_EQ(ri->generators->entries.size(), 1u);
    EXPECT_EQ(ri->generators->entries[0].name, IdString32("lut_a").id());
    // Each lookup table runs once on the render thread: lut_b names no generator.
    EXPECT_TRUE(log.contains(std::string("no resource generator ") + IdString32("lut_b").to_string()));
    EXPECT_FALSE(log.contains(std::string("no resource generator ") + IdString32("lut_a").to_string()));
}

// A reload refreshes what can change under running code and leaves the rest: templates are updated
// in place, new settings are added, but caps, pass flags and the set of templates stay as the
// first load made them.
TEST_F(RenderConfigTest, AReloadKeepsCapsPassFlagsAndTemplateAddressesAndReloadsLibraries) {
    config =
        ConfigText("win_caps = { a = false } shader_pass_flags = [\"opaque\"] shader_libraries = [\"core\"] "
                   "render_settings = { quality = 1.0 } viewports = { main = { layer_config = \"x\" } }");
    start();
    load(RenderInterface::CONFIG_FIRST_LOAD);
    // The pointer is kept across the reload on purpose: the checks below need the same address
    // with new contents.
    const ViewportTemplate *main = ri->find_viewport_template(IdString32("main"));
    // Drops the lookups of the first load, so that the next check sees those of the reload alone.
    steps.clear();

    config = ConfigText("win_caps = { a = true, extra = true } shader_pass_flags = [\"other\"] "
                        "shader_libraries = [\"core\"] render_settings = { quality = 2.0, detail = 3.0 } "
                        "viewports = { main = { layer_config = \"y\" }, fresh = { layer_config = \"z\" } }");
    load(RenderInterface::CONFIG_RELOAD);
    // The first load completed the user's render settings with the values then: they win now.
    EXPECT_EQ(setting("quality")->f, 1.0f);
    // `detail` was not there at the first load, so no stored user value stands against it and the
    // configuration's 3.0 is taken.
    EXPECT_EQ(setting("detail")->f, 3.0f);
    EXPECT_EQ(cap("a")->b, 0);
    EXPECT_EQ(cap("extra"), nullptr);
    EXPECT_TRUE(render_globals::shader_pass_flags().has_flag(IdString32("opaque")));
    EXPECT_FALSE(render_globals::shader_pass_flags().has_flag(IdString32("other")));
    EXPECT_EQ(ri->find_viewport_template(IdString32("main")), main);
    EXPECT_EQ(main->layer_config, IdString32("y"));
    // A viewport that first appears in a reload gets no template, unlike a new render setting.
    EXPECT_EQ(ri->find_viewport_template(IdString32("fresh")), nullptr);
    // The online group's library goes out and comes back; the group is not looked up again.
    EXPECT_THAT(steps, ElementsAre("shader_library " + id64("core_lib")));
    EXPECT_THAT(online_groups(), ElementsAre(IdString64("core").id()));

    steps.clear();
    // Unloading asks for the library once more to take it down, then leaves the groups,
    // generators, templates and global resources empty.
    ri->unload_render_config();
    EXPECT_THAT(steps, ElementsAre("shader_library " + id64("core_lib")));
    EXPECT_TRUE(online_groups().empty());
    EXPECT_TRUE(ri->generators->entries.empty());
    EXPECT_TRUE(ri->viewport_templates.empty());
    EXPECT_EQ(ri->global_resources->entries.size(), 0u);
}

// Without a renderer the load still fills what other code reads, and leaves out the shader
// libraries although the configuration names one.
TEST_F(RenderConfigTest, WithRenderingOffSettingsPassFlagsAndTemplatesStillLoad) {
    config = ConfigText("render_settings = { quality = 1.0 } shader_pass_flags = [\"opaque\"] "
                        "shader_libraries = [\"core\"] viewports = { main = { layer_config = \"x\" } }");
    start(false);
    load(RenderInterface::CONFIG_FIRST_LOAD);
    EXPECT_EQ(setting("quality")->f, 1.0f);
    EXPECT_TRUE(render_globals::shader_pass_flags().has_flag(IdString32("opaque")));
    EXPECT_NE(ri->find_viewport_template(IdString32("main")), nullptr);
    EXPECT_NE(ri->find_viewport_template(IdString32("tarrowen_debug")), nullptr);
    // The name `back_buffer` resolves even though `device` is null here.
    EXPECT_NE(ri->global_resources->find(IdString32("back_buffer")), nullptr);
    EXPECT_TRUE(steps.empty());
    ri->unload_render_config();
    EXPECT_TRUE(ri->viewport_templates.empty());
}

TEST_F(RenderConfigTest, ConfigVariablesChangeOnTheRenderThreadByTextOrValue) {
    CapturedLog log;
    config = ConfigText("render_settings = { flag = false, scale = 1.0, mode = \"a\", vec = [1, 2, 3] } "
                        "win_caps = { cap = false }");
    ConfigText values("short = [9] object = { x = 1 } number = 4 truth = true");
    start();
    load(RenderInterface::CONFIG_FIRST_LOAD);

    struct Case {
        const char *name, *text;
        bool expect_flag;
    } bools[] = {{"flag", "True", false}, {"flag", "true", true}, {"flag", "1", false}};
    for (const Case &c : bools) {
        ri->set_config_variable(c.name, c.text);
        // The first argument picks the table: 1 reads the render settings, 0 the caps.
        EXPECT_EQ(ri->get_config_variable(1, c.name)->b, c.expect_flag) << c.text;
    }
    ri->set_config_variable("scale", "2.5");
    ri->set_config_variable("mode", "b");
    EXPECT_EQ(ri->get_config_variable(1, "scale")->f, 2.5f);
    EXPECT_STREQ(ri->get_config_variable(1, "mode")->string->c_str(), "b");

    // A shorter array replaces only the elements it has.
    ri->post_config_variable("vec", values["short"], SetConfigVariablePayload::SETTINGS);
    EXPECT_EQ(floats(ri->get_config_variable(1, "vec")), (std::vector<float>{9, 2, 3}));
    // A whole number posted to a float setting is converted, so `scale` becomes 4.0.
    ri->post_config_variable("scale", values["number"], SetConfigVariablePayload::SETTINGS);
    ri->post_config_variable("cap", values["truth"], SetConfigVariablePayload::CAPS);
    EXPECT_EQ(ri->get_config_variable(1, "scale")->f, 4.0f);
    EXPECT_EQ(ri->get_config_variable(0, "cap")->b, 1);

    // Two refusals: an object is no value for any variable, and text cannot set an array. Their
    // messages come from the render thread, hence the `sync` before the log is read.
    ri->post_config_variable("scale", values["object"], SetConfigVariablePayload::SETTINGS);
    ri->set_config_variable("vec", "1");
    sync();
    EXPECT_TRUE(log.contains("Bad type for RenderInterface config variable: 6"));
    EXPECT_TRUE(log.contains("Bad type for RenderInterface config variable: 2"));
    // The refused object left the 4.0 from the earlier post in place.
    EXPECT_EQ(ri->get_config_variable(1, "scale")->f, 4.0f);

    ri->set_config_variable("nope", "1");
    // Posting to the caps makes the message name `RenderCaps`, while the line above looks in the
    // settings. Neither creates the variable.
    ri->post_config_variable("nope", values["number"], SetConfigVariablePayload::CAPS);
    EXPECT_EQ(ri->get_config_variable(1, "nope"), nullptr);
    EXPECT_TRUE(log.contains("Could not find variable: `nope` in `RenderSettings`"));
    EXPECT_TRUE(log.contains("Could not find variable: `nope` in `RenderCaps`"));
}

} // namespace
} // namespace tarrowen::test
