/*
 * Loads deferred_shading modifiers from small configurations, runs them over a few lights and
 * checks the entries they record. The fixture supplies the shaders, a proxy unit with three
 * meshes, a fake shadow atlas and a fake clustered modifier. Tests that draw load a configuration,
 * add visible lights, choose the shadow casters and then run the generator g. A light's x position
 * serves as its label, since it reaches the draw's constants and can be read back. The step in an
 * entry's sort key gives the order, and a gap in the steps marks a light that took its place
 * without a draw.
 */
#include "fake_light_partners.h"
#include "generator_fixture.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/deferred_shading.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_constructors.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/render_material.h"
#include "foundation/resource/resource_manager.h"
#include "support/crash_capture.h"

#include <deque>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using namespace resource_generator;
using testing::ElementsAre;
using testing::HasSubstr;

const u64 LIGHTING_BASE = u64(5) << 55;
const u64 KEY = (u64(1) << ORDER_SHIFT) | LIGHTING_BASE;
const float PI = 3.14159265f;

// The lighting shaders keep one constant block at LIGHT_BLOCK: the light's position and colour, its
// shadow intensity and the world matrix; the material's shader puts the position elsewhere.
enum : u32 {
    // The block starts 32 bytes into a draw's constants and the other values are offsets within
    // it. The matrix fills bytes 32 to 95, so the material's position at 80 overlaps it; the two
    // layouts belong to different shaders.
    LIGHT_BLOCK = 32,
    LIGHT_POSITION = 0,
    SHADOW_INTENSITY = 12,
    LIGHT_COLOR = 16,
    WORLD = 32,
    MATERIAL_POSITION = 80
};

// Box lights have no entry here, so with this configuration they take a step but draw nothing.
const char *const CONFIG =
    R"({ g = { modifiers = [{ type = "deferred_shading", output = "a", proxy_geometry = "proxies",
    atlased_shadow_mapping_modifier = "atlas", clustered_shading_modifier = "clusters",
    light_types = [
        { type = "omni", proxy_mesh = "sphere", lighting_shader = "light", lighting_and_shadow_shader = "shadowed" }
        { type = "spot", proxy_mesh = "cone", lighting_shader = "light", lighting_and_shadow_shader = "shadowed" }
    ] }] } })";

// What a recorded light draw shows.
struct Drawn {
    u32 step;
    float x, shadow_intensity;
    bool operator==(const Drawn &o) const = default;
};
// Lets a failed match print steps and positions instead of the raw bytes GoogleTest falls back to.
std::ostream &operator<<(std::ostream &s, const Drawn &d) {
    return s << "{step " << d.step << ", x " << d.x << ", shadow " << d.shadow_intensity << "}";
}

// The step sits in bits 30 to 45 of the sort key, so step 5 adds 5 << 30 to it.
u32 step_of(u64 key) {
    return u32(key >> 30) & 0xFFFF;
}

// Sets up everything a deferred_shading modifier looks up by name, and takes it out again before
// the members go.
class DeferredShadingTest : public GeneratorFixture {
protected:
    DeferredShadingTest()
        : manager(nullptr, nullptr, allocator), unit(allocator), geometry(allocator),
          world(allocator, nullptr, nullptr, nullptr), environment(allocator) {
        // One test counts the report about a missing atlas and expects exactly one, so reports
        // remembered from an earlier test must not carry over.
        reset_missing_reports();
        const std::vector<ShaderVariableDeclaration> light_layout = {
            {SHADER_VECTOR3, 1, id("light_position"), LIGHT_POSITION, 0},
            {SHADER_SCALAR, 1, id("shadow_intensity"), SHADOW_INTENSITY, 0},
            {SHADER_VECTOR3, 1, id("light_color"), LIGHT_COLOR, 0},
            {SHADER_MATRIX4X4, 1, id("world"), WORLD, 0}};
        add_shader("light", "default", light_layout);
        add_shader("shadowed", "default", light_layout);
        add_shader("material_light", "default",
                   {{SHADER_VECTOR3, 1, id("light_position"), MATERIAL_POSITION, 0}});
        // This template has no entry for the default context, so a material using it finds no pass
        // to draw with.
        add_shader("elsewhere", "no_such_context", light_layout);

        manager.register_type("unit");
        geometry.streams.push_back(MeshVertexStream(allocator));
        geometry.streams[0].description.resource = {RenderResource::VERTEX_BUFFER, 10};
        geometry.streams[0].description.vertex_count = 4;
        geometry.indices.description.resource = {RenderResource::INDEX_BUFFER, 20};
        // Six indices make two triangles, the primitive count that the light type test expects in
        // a batch.
        geometry.indices.description.index_count = 6;
        geometry.channels.resource = {RenderResource::VERTEX_DESCRIPTION, 30};
        for (const char *name : {"sphere", "cone", "cube"}) {
            meshes.emplace_back();
            meshes.back().name = id(name);
            meshes.back().geometry = &geometry;
            unit.meshes.push_back(&meshes.back());
        }
        {
            // The block keeps the lock just for the change to the resource table.
            ScopedLock l(manager.lock);
            manager.find_type(IdString64("unit").id())->resources[IdString64("proxies")] = {&unit, 1};
        }
        ri->setup.resource_manager = &manager;

        // The shading environment's own "light_color" is overridden by the light's.
        environment.add_variable({SHADER_VECTOR3, 1, id("light_color"), 0, 0});
        environment.finalize();
        // The light's own colour comes out as 2 (1 times the intensity 2), so a 9 in a draw would
        // mean that the environment's value had won.
        const float nines[3] = {9, 9, 9};
        memcpy(environment.value(0), nines, 12);
        context.shader_data = &environment;
        context.render_world = &world;
        // The registry stores a plain number. Casting to Modifier first makes it the address of
        // the base part, which need not be the address of the whole object.
        registry.find_or_insert(id("atlas"))->value = reinterpret_cast<u64>(static_cast<Modifier *>(&atlas));
        registry.find_or_insert(id("clusters"))->value =
            reinterpret_cast<u64>(static_cast<Modifier *>(&clustered));
    }
    ~DeferredShadingTest() override {
        // Generators go first, while the shaders, the unit and the fake modifiers they refer to
        // still exist.
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        for (ShaderSetup &s : shaders) {
            ri->shader_manager->release_template(s.template_name);
            ri->shader_manager->remove_shaders(&s.description, 1, nullptr);
        }
        // The unit only points to the meshes. They are declared after it and so are destroyed
        // before it, which would leave it with dangling pointers.
        unit.meshes.clear();
        ScopedLock l(manager.lock);
        manager.find_type(IdString64("unit").id())->resources.remove(IdString64("proxies"));
        // The manager is a member of this class, while ri comes from the base fixture and outlives
        // it, so the pointer must not stay behind.
        ri->setup.resource_manager = nullptr;
        world.shutdown_render_thread(nullptr);
    }

    // Keeps the variables and the pass next to the description, which points to both of them. It
    // must therefore stay at one address while the shader is registered.
    struct ShaderSetup {
        explicit ShaderSetup(Allocator &a) : description(a) {}
        u32 template_name;
        std::vector<ShaderVariableDeclaration> variables;
        ShaderDescription description;
        ShaderPassRecord pass;
    };
    // A template of one shader drawing in one pass, for the context of that name.
    void add_shader(const char *name, const char *shader_context,
                    std::vector<ShaderVariableDeclaration> layout) {
        ShaderSetup &s = shaders.emplace_back(allocator);
        s.template_name = id(name);
        s.variables = std::move(layout);
        s.description.name = id((std::string(name) + "_shader").c_str());
        s.description.contexts.push_back({id("per_light"), ShaderResourceContext::CONSTANT_BUFFER, 0, 0});
        // The block is 96 bytes long and starts at LIGHT_BLOCK, so the data of one draw is 32 + 96
        // = 128 bytes. A position at 80 ends at 92 and still fits.
        s.description.buffers.push_back({s.variables.data(), u32(s.variables.size()), 96, LIGHT_BLOCK});
        s.description.data_size = LIGHT_BLOCK + 96;
        memset(&s.pass, 0, sizeof s.pass);
        s.pass.draw_sort_key[0] = 1;
        s.pass.layer_sort[0] = 2;
        s.description.passes = &s.pass;
        s.description.pass_count = 1;
        ri->shader_manager->add_shader(s.description, s.description.name, {nullptr, 0},
                                       ri->shader_manager->context_callbacks);
        ShaderTemplateOption option = {s.description.name, 0, nullptr, 0};
        ShaderTemplateEntry entry = {id(shader_context), &option, 1};
        ri->shader_manager->register_template({s.template_name, &entry, 1});
    }

    // The cast is unchecked, so the configuration must have a deferred_shading modifier as the
    // first one of generator g.
    DeferredShading &load_only(const std::string &config = CONFIG) {
        load(config);
        return static_cast<DeferredShading &>(*generator("g").modifiers[0]);
    }
    // A visible light at x, with the light type's reach (and a right-angled cone for spots).
    RenderLight *add(u32 type, float reach, float x) {
        LightState s = {};
        s.type = type;
        s.color[0] = 1.0f;
        s.intensity = 2.0f;
        s.falloff_end = reach;
        // By the volumes listed in the first test, an omni light of reach r counts as 8 x r x r x
        // r and a spot light with this angle as 2 x r x r x r. An omni light of reach 3 (216)
        // therefore comes after a spot light of reach 4 (128).
        s.spot_angle_end = PI / 2;
        const Light source(nullptr, 0, s, 0);
        lights.push_back(std::make_unique<RenderLight>(source, 0));
        RenderLight *l = lights.back().get();
        // Row 3 of the pose holds the position, and its x is the label that the tests read back.
        l->world_pose.m[3][0] = x;
        world.view_lights.visible.push_back(l);
        return l;
    }
    // Makes the visible lights from index first onwards shadow casters, all with the same fade.
    // Call it after adding the lights, as the loop covers those visible now. The fade of light i
    // is at index i - first.
    void shadow_casters_from(u32 first, float fade) {
        world.view_lights.first_shadow_caster = first;
        world.view_lights.shadow_fades.clear();
        for (u32 i = first; i < world.view_lights.visible.size(); ++i)
            world.view_lights.shadow_fades.push_back({world.view_lights.visible[i], fade});
    }
    // The draw's payload names the offset where its constants begin; the light block and then the
    // value's own offset are added to that.
    static float value(const RecordedCommand &draw, u32 offset) {
        float v;
        memcpy(&v, draw.payload.data() + draw.at<u32>(DRAW_CONSTANT_OFFSET) + LIGHT_BLOCK + offset, 4);
        return v;
    }
    // The shadow intensity is read only with the lighting shaders' layout. The material's shader
    // declares none, so its draws report 0.
    static std::vector<Drawn> draws(const std::vector<RecordedEntry> &entries,
                                    u32 position = LIGHT_POSITION) {
        std::vector<Drawn> out;
        for (const RecordedEntry &e : entries)
            if (e.kind == COMMAND_ENTRY_DRAW)
                out.push_back({step_of(e.key), value(e.commands[0], position),
                               position == LIGHT_POSITION ? value(e.commands[0], SHADOW_INTENSITY) : 0.0f});
        return out;
    }
    // Collects the steps of the entries that aren't light draws: the targets and the markers
    // around the two passes.
    static std::vector<u32> range_steps(const std::vector<RecordedEntry> &entries) {
        std::vector<u32> out;
        for (const RecordedEntry &e : entries)
            if (e.kind == COMMAND_ENTRY_RANGE) out.push_back(step_of(e.key));
        return out;
    }

    ResourceManager manager;
    UnitResource unit;
    MeshGeometry geometry;
    std::deque<UnitMeshResource> meshes;
    // A deque keeps its elements in place as it grows, so the pointers into earlier setups stay
    // valid; a vector would move them.
    std::deque<ShaderSetup> shaders;
    RenderWorld world;
    ShaderData environment;
    FakeShadowAtlas atlas;
    FakeClusteredLights clustered;
    // The world's visible list holds plain pointers to these lights. Owning each through its own
    // pointer keeps the addresses fixed when the vector grows.
    std::vector<std::unique_ptr<RenderLight>> lights;
};

TEST_F(DeferredShadingTest, EveryLightTakesAStepInItsPassSmallestFirst) {
    const RenderTargetDescription &a = add_target("a", 8, 8);
    load_only();
    // Volumes: box 1 (no entry for boxes), omni 8, spot 128; shadowed spot 16, shadowed omni 64.
    RenderLight *box = add(LightState::BOX, 1, 3);
    box->state.box_min_y = box->state.spot_angle_start = 0;
    box->state.spot_angle_end = box->state.box_max_z = 1;
    RenderLight *omni = add(LightState::OMNI, 1, 1);
    add(LightState::SPOT, 4, 2);
    RenderLight *shadowed_omni = add(LightState::OMNI, 2, 4);
    add(LightState::SPOT, 2, 5);
    shadow_casters_from(3, 0.5f);
    // The fades start at light 3, so index 1 is light 4, the one at x 5. Its 1.7 is above the
    // range and must reach the shader as 1.
    world.view_lights.shadow_fades[1].fade = 1.7f;
    atlas.cast(3);
    atlas.cast(4);
    // A pose of unit length but scaled axes reaches the shader normalized.
    shadowed_omni->world_pose.m[0][0] = 2.0f;

    std::vector<RecordedEntry> e = run("g", LIGHTING_BASE);
    // Step 0 sets the targets. Steps 1 and 4 enclose the shadowed lights on 2 and 3, and steps 5
    // and 9 enclose the plain ones on 6, 7 and 8.
    EXPECT_THAT(range_steps(e), ElementsAre(0, 1, 4, 5, 9));
    EXPECT_THAT(draws(e), ElementsAre(Drawn{2, 5, 1.0f}, Drawn{3, 4, 0.5f}, Drawn{7, 1, 0}, Drawn{8, 2, 0}))
        << "the box light takes step 6 but draws nothing";
    // With the step masked out, all keys of the run are alike, except that draws carry the 1 which
    // add_shader puts in draw_sort_key.
    for (const RecordedEntry &r : e)
        EXPECT_EQ(r.key & ~(u64(0xFFFF) << 30), r.kind == COMMAND_ENTRY_DRAW ? KEY | 1 : KEY);
    ASSERT_EQ(e[0].commands.size(), 9u) << "eight targets and the depth stencil";
    EXPECT_EQ(e[0].commands[0].at<u32>(4), a.resource.handle);
    // The configuration names a single output, yet a slot without one is still set, to a handle
    // with all bits on.
    EXPECT_EQ(e[0].commands[1].at<u32>(4), 0xFFFFFFFFu);
    EXPECT_EQ(e[0].commands[8].kind, u32(RENDER_COMMAND_SET_DEPTH_STENCIL));
    // The numbers are positions in the recorded list, not steps. The box light on step 6 records
    // nothing, so the last marker is entry 8 although its step is 9.
    const struct {
        u32 entry, begin_or_end;
        const char *name;
    } scopes[] = {{1, MARKER_BEGIN, "Apply shadow casting lights"},
                  {4, MARKER_END, "Apply shadow casting lights"},
                  {5, MARKER_BEGIN, "Apply non shadow casting lights"},
                  {8, MARKER_END, "Apply non shadow casting lights"}};
    for (const auto &s : scopes) {
        const RecordedCommand &marker = e[s.entry].commands[0];
        EXPECT_EQ(marker.kind, u32(RENDER_COMMAND_MARKER));
        EXPECT_EQ(marker.at<u32>(0), s.begin_or_end);
        EXPECT_STREQ(reinterpret_cast<const char *>(marker.at<u64>(8)), s.name);
    }
    const RecordedCommand &first_draw = e[2].commands[0];
    EXPECT_EQ(value(first_draw, LIGHT_COLOR), 2.0f) << "the light's colour over the environment's";
    const RecordedCommand &omni_draw = e[3].commands[0];
    EXPECT_EQ(value(omni_draw, WORLD), 1.0f) << "a normalized x axis";
    // The pose keeps x in row 3. Transposed, it becomes the fourth float of the first row, 12
    // bytes into the matrix.
    EXPECT_EQ(value(omni_draw, WORLD + 12), 4.0f) << "the position, transposed";

    // A light the clustered modifier took is in neither pass and takes no step.
    clustered.lights = {omni};
    e = run("g", LIGHTING_BASE);
    // The box light keeps step 6, the spot light moves up from 8 to 7 and the closing marker from
    // 9 to 8.
    EXPECT_THAT(range_steps(e), ElementsAre(0, 1, 4, 5, 8));
    EXPECT_THAT(draws(e), ElementsAre(Drawn{2, 5, 1.0f}, Drawn{3, 4, 0.5f}, Drawn{7, 2, 0}));

    // Without visible lights nothing at all is recorded, not even the targets.
    world.view_lights.visible.clear();
    EXPECT_TRUE(run("g", LIGHTING_BASE).empty());
}

TEST_F(DeferredShadingTest, ThePartitionFollowsTheAtlasAndTheFirstShadowCaster) {
    load_only();
    // 0: has a map but lies below the first shadow caster; 1: an omni light shadowed on face 3
    // only; 2: a spot light without a map; 3 and 4: equal volumes.
    add(LightState::OMNI, 1, 0);
    add(LightState::OMNI, 2, 1);
    add(LightState::SPOT, 4, 2);
    RenderLight *d = add(LightState::OMNI, 3, 3), *e = add(LightState::OMNI, 3, 4);
    shadow_casters_from(1, -0.5f);
    atlas.cast(0);
    // A map for a single face is enough to put an omni light among the shadowed ones.
    atlas.maps[{1, 3, ShadowAtlas::CACHED_MAP}] = FakeShadowAtlas::matrix(1);
    atlas.cast(3);
    atlas.cast(4);
    // Lights of equal volume are ordered by address, which depends on the heap, so the expected
    // order is worked out at run time.
    const float first_tie = d < e ? 3.0f : 4.0f, second_tie = d < e ? 4.0f : 3.0f;
    EXPECT_THAT(draws(run("g", LIGHTING_BASE)),
                ElementsAre(Drawn{2, 1, 0}, Drawn{3, first_tie, 0}, Drawn{4, second_tie, 0}, Drawn{7, 0, 0},
                            Drawn{8, 2, 0}))
        << "a negative fade gives no shadow intensity";

    // Without a name, with a name nothing is registered under, or with one that names another
    // kind of modifier, there is no atlas and every light is plain.
    DeferredShading &m = static_cast<DeferredShading &>(*generator("g").modifiers[0]);
    // The changes build on each other and their order matters: the second puts the name back and
    // needs the registry entry that the third clears. Clearing drops the clustered modifier too,
    // which changes nothing here as it holds no lights.
    for (const char *change : {"no name", "another kind", "unregistered"}) {
        const std::string c = change;
        m.shadow_modifier = c == "no name" ? 0 : id("atlas");
        if (c == "another kind")
            registry.find(id("atlas"))->value = reinterpret_cast<u64>(static_cast<Modifier *>(&clustered));
        if (c == "unregistered") registry.clear();
        // The shadow pass is empty but its two markers still take steps 1 and 2. The plain pass
        // opens on 3, so the first light is on 4.
        EXPECT_THAT(draws(run("g", LIGHTING_BASE)),
                    ElementsAre(Drawn{4, 0, 0}, Drawn{5, 1, 0}, Drawn{6, 2, 0}, Drawn{7, first_tie, 0},
                                Drawn{8, second_tie, 0}))
            << change;
    }
    // A name that finds no atlas is told once, by that name: its shadow-casting lights fall plain.
    const std::string told = "deferred_shading atlased_shadow_mapping_modifier 'atlas' finds no shadow atlas";
    // Two of the runs above looked for the atlas by name in vain, yet the log may hold the message
    // only once.
    const size_t at = log.text.find(told);
    EXPECT_NE(at, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(told, at + 1), std::string::npos) << log.text;
}

TEST_F(DeferredShadingTest, LightTypesAreEntriesByTypeCode) {
    DeferredShading &m =
        load_only(R"({ g = { modifiers = [{ type = "deferred_shading", proxy_geometry = "proxies",
        output = ["a", "b"], depth_stencil_target = "depth", light_types = [
        { type = "spot", proxy_mesh = "cone", lighting_shader = "light" }
        { type = "omni", proxy_mesh = "sphere", lighting_shader = "light", lighting_and_shadow_shader = "shadowed" }
        { type = "tube", proxy_mesh = "cube" }
        { type = "box", proxy_mesh = "moon", lighting_shader = "light" }
    ] }] } })");
    // Outputs keep the order of the list, and the slots left over are 0.
    EXPECT_THAT(std::vector<u32>(m.outputs, m.outputs + 8), ElementsAre(id("a"), id("b"), 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(m.depth_stencil_target, id("depth"));
    EXPECT_EQ(m.shadow_modifier, 0u);
    EXPECT_EQ(m.proxy_unit, IdString64("proxies").id());
    // Entries are found by the light's type code (omni 0, spot 1, box 2), not by their place in
    // the list, where spot comes first.
    EXPECT_EQ(m.light_types[1].mesh, id("cone"));
    EXPECT_TRUE(m.light_types[1].has_mesh);
    EXPECT_TRUE(m.light_types[1].slots[DeferredShading::LIGHTING].resolved);
    EXPECT_FALSE(m.light_types[1].slots[DeferredShading::LIGHTING_AND_SHADOW].resolved);
    // An unknown type name is omni: the third element replaced the second's mesh, kept its shaders.
    EXPECT_EQ(m.light_types[0].mesh, id("cube"));
    EXPECT_TRUE(m.light_types[0].slots[DeferredShading::LIGHTING_AND_SHADOW].resolved);
    EXPECT_EQ(m.light_types[0].batch.batch.primitive_count, 2u);
    EXPECT_FALSE(m.light_types[2].has_mesh) << "the proxy unit has no mesh moon";
    EXPECT_TRUE(log.contains("proxy unit proxies holds no mesh 'moon'"));

    // An unknown shader leaves its slot unresolved: those lights take their steps undrawn. Box
    // lights have the third entry even when the list has fewer elements.
    DeferredShading &unknown =
        load_only(R"({ g = { modifiers = [{ type = "deferred_shading", proxy_geometry = "proxies",
        light_types = [{ type = "box", proxy_mesh = "cube", lighting_shader = "light" }
                       { type = "box", proxy_mesh = "cube", lighting_shader = "no_such_shader" }] }] } })");
    EXPECT_TRUE(unknown.light_types[2].has_mesh);
    // The first box element's shader was found, but the second names one that isn't, and that
    // empties the slot. Leaving the shader out, as the tube element did, keeps the earlier one.
    EXPECT_FALSE(unknown.light_types[2].slots[DeferredShading::LIGHTING].resolved);
    EXPECT_TRUE(log.contains("Can't find shader"));
    add(LightState::BOX, 1, 0);
    const std::vector<RecordedEntry> e = run("g", LIGHTING_BASE);
    // The box light takes step 4 without a draw, so the closing marker comes on 5 rather than 4.
    EXPECT_THAT(range_steps(e), ElementsAre(0, 1, 2, 3, 5));
    EXPECT_TRUE(draws(e).empty());
    // Rebinding looks up only the shaders that resolved.
    reload_modifier_shaders(unknown, *ri->shader_manager);
    EXPECT_FALSE(unknown.light_types[2].slots[DeferredShading::LIGHTING].resolved);
}

// The proxy unit of a game loads after the render configuration: its light types get their meshes
// when the units are resolved, with no report before.
TEST_F(DeferredShadingTest, AProxyUnitLoadedAfterTheConfigurationIsTakenWhenTheUnitsAreResolved) {
    {
        // The fixture has already registered the unit, so it must be taken out before the
        // configuration is loaded.
        ScopedLock l(manager.lock);
        manager.find_type(IdString64("unit").id())->resources.remove(IdString64("proxies"));
    }
    DeferredShading &m = load_only(CONFIG);
    // A missing unit is noted as pending and not reported, unlike a mesh missing from a unit that
    // is there.
    EXPECT_TRUE(m.unit_pending);
    EXPECT_FALSE(m.light_types[0].has_mesh);
    EXPECT_FALSE(m.light_types[1].has_mesh);
    EXPECT_FALSE(log.contains("holds no mesh")) << log.text;
    {
        ScopedLock l(manager.lock);
        // The same unit is put back under its name, so the resolve below finds the meshes the
        // configuration asked for.
        manager.find_type(IdString64("unit").id())->resources[IdString64("proxies")] = {&unit, 1};
    }
    resolve_units(*ri->generators, manager);
    EXPECT_FALSE(m.unit_pending);
    EXPECT_TRUE(m.light_types[0].has_mesh);
    EXPECT_TRUE(m.light_types[1].has_mesh);
    EXPECT_FALSE(m.light_types[2].has_mesh) << "box lights are not configured";
    EXPECT_FALSE(log.contains("holds no mesh")) << log.text;
}

TEST_F(DeferredShadingTest, MalformedConfigurationsAreFatalAtLoad) {
    // Builds one string of nine names, o0 to o8, parted by spaces. A single output string can thus
    // name several resources, and nine is one more than a pass takes.
    std::string many = "output = \"";
    for (u32 i = 0; i < 9; ++i)
        many += "o" + std::to_string(i) + (i < 8 ? " " : "\"");
    const std::string types = "light_types = []";
    struct Case {
        std::string settings, message;
    } cases[] = {
        {"proxy_geometry = \"proxies\", " + types + ", " + many,
         "output names 9 resources; a pass takes at most 8"},
        {types, "proxy_geometry is missing or not a string"},
        {"proxy_geometry = \"proxies\"", "light_types is missing or not an array"},
    };
    for (const Case &c : cases) {
        CrashCapture crash;
        crash.exit_code_of(
            [&] { load("{ g = { modifiers = [{ type = \"deferred_shading\", " + c.settings + " }] } }"); });
        // Clears the generators after each failed load, so that the next case starts without any.
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        // The report is read by index below, so an empty list has to end the test here.
        ASSERT_FALSE(crash.reports.empty()) << c.settings;
        const std::string report = crash.reports[0].message + crash.reports[0].details;
        EXPECT_THAT(report, HasSubstr(c.message));
        EXPECT_THAT(report, HasSubstr("tarrowen::resource_generator::DeferredShading::load"));
    }
}

TEST_F(DeferredShadingTest, ALightWithItsOwnMaterialDrawsWithTheMaterialsShader) {
    load_only();
    Material source(allocator, nullptr);
    source.shader = id("material_light");
    RenderMaterial material(allocator, source, ri->shader_manager);
    // Each render material takes its shader from the source when it is built, so changing the
    // source now affects the second one and not the first.
    source.shader = id("elsewhere");
    RenderMaterial no_pass(allocator, source, ri->shader_manager);
    add(LightState::OMNI, 1, 1)->material = &material;
    add(LightState::OMNI, 2, 2)->material = &no_pass;
    add(LightState::OMNI, 3, 3)->material = &material;
    add(LightState::OMNI, 4, 4);

    // Volumes grow with the reach, so the four lights take steps 4 to 7 in the order they were
    // added. The second, on step 5, has no pass and leaves a gap.
    const std::vector<Drawn> drawn = draws(run("g", LIGHTING_BASE), MATERIAL_POSITION);
    ASSERT_EQ(drawn.size(), 3u) << "the material without a pass here is not drawn";
    EXPECT_EQ(drawn[0], (Drawn{4, 1, 0}));
    EXPECT_EQ(drawn[1], (Drawn{6, 3, 0})) << "a second light of the material, bound once per shader";
    // Only the step is compared: in the modifier's own shader, the bytes read as the material's
    // position lie inside the world matrix.
    EXPECT_EQ(drawn[2].step, 7u) << "the modifier's own shader";
    // Entry 6 is the last light's draw: the targets and three markers come first, then the two
    // material draws. Its position is read where the lighting shader keeps it.
    EXPECT_EQ(value(run("g", LIGHTING_BASE)[6].commands[0], LIGHT_POSITION), 4.0f);
}

TEST_F(DeferredShadingTest, TheConstructorGivesAnEmptyModifier) {
    DeferredShading *m = make_deferred_shading(allocator);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, u32(DEFERRED_SHADING));
    // The cast to the base class makes both sides pointers to the same type and the same part of
    // the object.
    EXPECT_EQ(m->allocator, &static_cast<Allocator &>(allocator));
    EXPECT_EQ(m->proxy_unit, 0u);
    for (const DeferredShading::LightTypeEntry &e : m->light_types)
        EXPECT_FALSE(e.has_mesh || e.slots[0].resolved || e.slots[1].resolved);
    // The modifier lives in memory from the allocator, so it is destroyed by hand and then given
    // back there; delete would go to the wrong heap.
    m->~DeferredShading();
    allocator.deallocate(m);
}

} // namespace
} // namespace tarrowen::test
