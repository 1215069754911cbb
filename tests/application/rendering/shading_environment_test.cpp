/*
 * Follows a shading environment from written bytes through loading, blending and binding to its
 * twin in the render world. The fixture registers resources by hand, gives the proxy a command
 * buffer and replays that buffer as the render thread would. Main-thread calls change an
 * environment's own value block and append records; the twin, found by id, shows them once the
 * buffer is applied. So a test acts, calls the fixture's apply and then looks at the twin. The
 * resource and blend functions are also tested alone on copied value blocks.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/render_shading_environment.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/render_world_view.h"
#include "application/rendering/shading_environment.h"
#include "application/rendering/shading_environment_blend.h"
#include "engine/renderer/render_globals.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "engine/scene/render_material.h"
#include "foundation/config/global_allocators.h"
#include "foundation/resource/resource_manager.h"
#include "game_data/shading_environment_writer.h"
#include "support/archive_over.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <array>
#include <cmath>
#include <deque>
#include <gmock/gmock.h>
#include <memory>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

u32 name_hash(const char *name) {
    return IdString32(name).id();
}

// fog (scalar) at 0, sun (vector3) at 4, steps (whole number) at 16, sky (texture) at 20, tint
// (vector4) at 36: 52 bytes.
enum : u32 { FOG = 0, SUN = 4, STEPS = 16, SKY = 20, TINT = 36, ENVIRONMENT_BLOCK = 52 };
// One texture name per setting, so a slot that flipped can be told from one that stayed.
const u64 SKY_A = 0xA0A0, SKY_B = 0xB0B0;

// Builds one setting's 52-byte block. The whole number is stored as a float, like the scalars. A
// texture slot takes 16 bytes, from 20 to 36: an eight-byte name and then a handle. The name alone
// is set here; the handle is filled in by resolving.
std::vector<u8> values(float fog, Vector3 sun, float steps, u64 sky, Vector4 tint) {
    std::vector<u8> b = ShadingEnvironmentWriter::block(ENVIRONMENT_BLOCK, {{FOG, fog},
                                                                            {SUN, sun.x},
                                                                            {SUN + 4, sun.y},
                                                                            {SUN + 8, sun.z},
                                                                            {STEPS, steps},
                                                                            {TINT, tint.x},
                                                                            {TINT + 4, tint.y},
                                                                            {TINT + 8, tint.z},
                                                                            {TINT + 12, tint.w}});
    memcpy(b.data() + SKY, &sky, 8);
    return b;
}

// The good environment that tests start from and then damage or extend. Weights stand in the order
// of the variables, one each, and bindings refer to variables by position, so inserting a variable
// anywhere but at the end shifts both.
ShadingEnvironmentWriter environment_writer() {
    ShadingEnvironmentWriter w;
    w.material = IdString64("environment_materials").id();
    w.variables = {{0, 1, "fog", FOG},
                   {2, 1, "sun", SUN},
                   {11, 1, "steps", STEPS},
                   {10, 1, "sky", SKY},
                   {3, 1, "tint", TINT}};
    w.settings = {{"default", values(1, {0, 0, 1}, 2, SKY_A, {1, 0, 0, 1}), {1, 1, 1, 1, 1}},
                  // The sun of "night" has weight 0: blending it pulls the sun toward "default".
                  {"night", values(3, {1, 0, 0}, 5, SKY_B, {0, 1, 0, 1}), {1, 0, 1, 1, 1}}};
    w.material_bindings = {{"glass", "glass_tint", 4}, {"fog_card", "density", 0}};
    // The first number is the variable's position: fog, sky and sun. "tint" and "steps" have no
    // shader binding, so binding the environment sends three variable records.
    w.shader_bindings = {{0, 0, "fog_density"}, {3, 1, "sky_texture"}, {1, 0, "sun_direction"}};
    return w;
}

float f32_at(const u8 *block, u32 offset) {
    float v;
    memcpy(&v, block + offset, 4);
    return v;
}

// Owns what the tests receive by reference or bare pointer. Entries in the resource manager point
// straight into this data, so it has to stay in place until the destructor has removed them.
class ShadingEnvironmentTest : public WithGlobalAllocators {
protected:
    ShadingEnvironmentTest() {
        // The renderer's globals outlive a single test, so whichever test runs first sets them up.
        if (!render_globals::initialized()) render_globals::init(allocator());
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = c;
        Material::class_id = render_object_classes::ids[RENDER_CLASS_MATERIAL];
        for (const char *type : {"material", "texture", "shading_environment"})
            resources.register_type(type);
        world = std::make_unique<RenderWorld>(allocator(), nullptr, nullptr, nullptr);
        proxy.rendering_enabled = 1;
        // A buffer has to be current before an environment is bound, because binding writes its
        // records there.
        proxy.current = world->acquire_buffer(0);
        world->proxy = &proxy;
    }
    // Tears down from user to owner: the environment goes while the proxy still has a current
    // buffer, the buffer returns to the world before the world dies, and resource entries are
    // removed before the data they point to is freed.
    ~ShadingEnvironmentTest() override {
        environment.reset();
        world->release_buffer(proxy.current);
        world->shutdown_render_thread(nullptr);
        world.reset();
        for (auto &r : added) {
            ScopedLock l(resources.lock);
            resources.find_type(r.first.id())->resources.remove(r.second);
        }
        for (const ShadingEnvironmentResource *r : loaded)
            make_delete(allocator(), const_cast<ShadingEnvironmentResource *>(r));
        if (set) make_delete(allocator(), set);
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }

    // Enters the data directly as a loaded resource. The entry keeps the bare pointer, so the data
    // must live until the destructor has removed the entry, which it finds through the list of
    // added names.
    void add_resource(const char *type, u64 name, void *data) {
        ScopedLock l(resources.lock);
        resources.find_type(IdString64(type).id())->resources[IdString64(name)] = {data, 1};
        added.push_back({IdString64(type), IdString64(name)});
    }
    // The fixture frees the result, so a test must not. Tests that resolve textures cast the const
    // away, because resolving writes handles into the resource's own blocks.
    const ShadingEnvironmentResource &load(const std::vector<u8> &bytes, const char *name = "levels/env") {
        ArchiveOver in(allocator(), bytes);
        const IdString64 id(name);
        auto *r = static_cast<ShadingEnvironmentResource *>(
            shading_environment_resource::load(nullptr, &id, in.archive, allocator(), nullptr));
        loaded.push_back(r);
        return *r;
    }
    // A material set with one slot per key, given as a loaded "material" resource.
    void add_material_set(u64 name, const std::vector<const char *> &keys) {
        set = make_new<MaterialManager>(allocator(), allocator());
        for (const char *key : keys) {
            MaterialSlot *slot = make_new<MaterialSlot>(*set, *set);
            slot->name = name_hash(key);
            slot->material = make_new<Material>(*set, *set, nullptr);
            set->slots.push_back(slot);
        }
        set_block.assign(32, 0);
        // The header is 6 * 4 = 24 bytes, and its third word, 24, is the position of the pointer
        // to the set that follows. With the pointer's 8 bytes that makes 32.
        const u32 header[6] = {0, 0, 24, 0, 0xFFFFFFFF, 0};
        memcpy(set_block.data(), header, sizeof header);
        memcpy(set_block.data() + 24, &set, 8);
        add_resource("material", name, set_block.data());
    }
    void add_texture(u64 name, u32 handle) {
        // Adding to the end of a deque leaves earlier elements where they are; the resource
        // entries point at them, so a vector that grows would not do.
        textures.push_back({0, handle});
        add_resource("texture", name, textures.back().data());
    }
    // The environment bound to a resource with its materials and sky textures loaded.
    ShadingEnvironment &bound(const ShadingEnvironmentResource &r) {
        // A test that wants its own material set adds it before calling this; otherwise the
        // default one is added, since the bindings name its keys.
        if (!set) add_material_set(IdString64("environment_materials").id(), {"glass", "fog_card"});
        environment = std::make_unique<ShadingEnvironment>(allocator(), &proxy);
        environment->set_resource(r, &resources);
        return *environment;
    }
    // Applies the current buffer as the render thread does, and starts a fresh one.
    void apply() {
        StateReflectionBuffer *b = proxy.current;
        // The new buffer becomes current before the old one is replayed, so later records go into
        // a buffer that is not being read.
        proxy.current = world->acquire_buffer(1);
        world->apply(*b, nullptr, nullptr);
        world->release_buffer(b);
    }
    // The records of a stream addressed to the class, in order: kinds.
    static std::vector<u32> kinds_to(CommandStream &s, u32 klass) {
        std::vector<u32> out;
        // Reading moves the stream's position, so it starts from the beginning here and is put
        // back afterwards; a stream can then be listed several times and still be applied.
        s.read_position = 0;
        CommandRecord r;
        while (s.next_record(r)) {
            u32 head;
            memcpy(&head, r.payload, 4);
            if (head == klass) out.push_back(r.kind);
        }
        s.read_position = 0; // the render world applies a stream only from its start
        return out;
    }
    // Looks the twin up by the current id, which changes when the environment is rebound, so call
    // it again rather than keep the pointer.
    RenderShadingEnvironment *twin() const { return world->shading_environment_by_id(environment->id); }
    // Variables are grouped by class and the search covers that class's range alone, so a name
    // declared under another class gives null just like an unknown one.
    static const u8 *shader_value(const RenderShadingEnvironment &t, const char *name, u32 klass) {
        const ShaderData &d = t.shader_data;
        const i32 i = d.find(name_hash(name), d.classes[klass].first, d.classes[klass].count);
        return i < 0 ? nullptr : d.value(u32(i));
    }
    static u32 texture_slot(const RenderShadingEnvironment &t, const char *name) {
        for (const ShaderResourceContext &c : t.shader_data.contexts)
            if (c.name == name_hash(name)) {
                u32 handle;
                memcpy(&handle, t.shader_data.buffer + c.offset, 4);
                return handle;
            }
        return 0xDEAD;
    }

    ResourceManager resources{nullptr, nullptr, allocator()};
    RenderWorldProxy proxy{allocator(), nullptr, true};
    std::unique_ptr<RenderWorld> world;
    std::unique_ptr<ShadingEnvironment> environment;
    std::vector<std::pair<IdString64, IdString64>> added;
    std::vector<const ShadingEnvironmentResource *> loaded;
    MaterialManager *set = nullptr;
    std::vector<u8> set_block;
    std::deque<std::array<u32, 2>> textures;
};

// Blends "night" into a copy of one setting's block. Scalars and vectors move linearly: fog from 1
// toward 3 gives 2 at 0.5 and 2.5 at 0.75. The sun has weight 0 in "night", so it moves toward the
// default instead.
TEST_F(ShadingEnvironmentTest, BlendMovesEachTypeByItsRule) {
    const ShadingEnvironmentResource &r = load(environment_writer().write());
    const u32 night = r.find_setting(name_hash("night"));
    ASSERT_NE(night, u32(ShadingEnvironmentResource::NO_SETTING));
    struct Case {
        const char *what;
        // Whole numbers do not interpolate: 2.7 is floored to 2 at a weight of 0.5, and night's 5
        // is taken at exactly 1. A texture switches once the weight is above one half; at 0.5 it
        // still stays.
        float start_steps, weight;
        bool from_night; // start from night's values instead of default's
        float fog, sun_x, sun_z, steps;
        u64 sky;
    };
    const Case cases[] = {
        {"weight 0 changes nothing", 2.7f, 0.0f, false, 1, 0, 1, 2.7f, SKY_A},
        {"half way: whole numbers stay and are floored, the texture stays", 2.7f, 0.5f, false, 2, 0, 1, 2,
         SKY_A},
        {"past half the texture flips", 2, 0.75f, false, 2.5f, 0, 1, 2, SKY_B},
        {"exactly 1 takes the whole number", 2, 1.0f, false, 3, 0, 1, 5, SKY_B},
        {"a variable weight of 0 pulls toward default by the global weight", 5, 0.5f, true, 3, 0.5f, 0.5f, 5,
         SKY_B},
    };
    for (const Case &c : cases) {
        std::vector<u8> buffer(r.block(c.from_night ? night : r.default_setting),
                               r.block(c.from_night ? night : r.default_setting) + ENVIRONMENT_BLOCK);
        memcpy(buffer.data() + STEPS, &c.start_steps, 4);
        shading_environment::blend_setting(buffer.data(), r.weights_of(night), r.block(night),
                                           r.variables.data(), r.variables.size(), c.weight,
                                           r.default_block());
        EXPECT_EQ(f32_at(buffer.data(), FOG), c.fog) << c.what;
        // Starting from night, (1, 0, 0) moves half way to default's (0, 0, 1), giving 0.5 in x
        // and z. Starting from default it is already there and does not move.
        EXPECT_EQ(f32_at(buffer.data(), SUN), c.sun_x) << c.what;
        EXPECT_EQ(f32_at(buffer.data(), SUN + 8), c.sun_z) << c.what;
        EXPECT_EQ(f32_at(buffer.data(), STEPS), c.steps) << c.what;
        u64 sky;
        memcpy(&sky, buffer.data() + SKY, 8);
        EXPECT_EQ(sky, c.sky) << c.what;
    }
}

// Overriding takes no weights: a listed variable is copied in full, so night's sun arrives with x
// = 1 although its blend weight is 0. Fog stays at default's 1 instead of night's 3.
TEST_F(ShadingEnvironmentTest, OverrideCopiesOnlyListedVariablesAndRefusesWholeNumbers) {
    const ShadingEnvironmentResource &r = load(environment_writer().write());
    const u32 night = r.find_setting(name_hash("night"));
    std::vector<u8> buffer(r.default_block(), r.default_block() + ENVIRONMENT_BLOCK);
    const std::vector<u8> before = buffer;
    shading_environment::override_setting(buffer.data(), r.block(night), r.variables.data(),
                                          r.variables.size(), nullptr, 0);
    EXPECT_EQ(buffer, before) << "an empty list copies nothing";
    const u32 sun = name_hash("sun");
    shading_environment::override_setting(buffer.data(), r.block(night), r.variables.data(),
                                          r.variables.size(), &sun, 1);
    EXPECT_EQ(f32_at(buffer.data(), SUN), 1.0f);
    EXPECT_EQ(f32_at(buffer.data(), FOG), 1.0f) << "unlisted";

    const u32 steps = name_hash("steps");
    CrashCapture crash;
    crash.exit_code_of([&] {
        shading_environment::override_setting(buffer.data(), r.block(night), r.variables.data(),
                                              r.variables.size(), &steps, 1);
    });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message, HasSubstr("not supported"));
    EXPECT_THAT(crash.reports[0].details, HasSubstr("runtime/application/rendering/shading_environment"));
}

// The type of a variable is not judged at load but when a blend reaches it.
TEST_F(ShadingEnvironmentTest, BlendingAnUnknownTypeIsFatalButLoadingItIsNot) {
    ShadingEnvironmentWriter w = environment_writer();
    w.variables.push_back({12, 1, "odd", 0});
    // Loading demands one weight per variable, so the added variable needs one in each setting;
    // without it the load itself would be fatal.
    for (auto &s : w.settings)
        s.weights.push_back(1);
    const ShadingEnvironmentResource &r = load(w.write());
    std::vector<u8> buffer(r.default_block(), r.default_block() + ENVIRONMENT_BLOCK);
    CrashCapture crash;
    crash.exit_code_of([&] {
        shading_environment::blend_setting(buffer.data(), r.weights_of(0), r.block(0), r.variables.data(),
                                           r.variables.size(), 1.0f, r.default_block());
    });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message, HasSubstr("not supported"));
}

// Each case spoils one thing in a good writer and expects the loader's message for it. The lambdas
// capture nothing, which lets them be stored as plain function pointers.
TEST_F(ShadingEnvironmentTest, ADamagedResourceIsFatalNamingIt) {
    struct Case {
        const char *what;
        // Several cases sit just past a limit: tint's 16 bytes from offset 40 end at 56 in a block
        // of 52, one extra byte makes 53 against 52, and with five variables index 5 is the first
        // invalid one.
        void (*damage)(ShadingEnvironmentWriter &);
        const char *message;
    };
    const Case cases[] = {
        {"wrong version", [](ShadingEnvironmentWriter &w) { w.version = 9; }, "wants version `10`"},
        {"blocks of two sizes", [](ShadingEnvironmentWriter &w) { w.settings[1].values.push_back(0); },
         "differ in size"},
        {"a variable past the block", [](ShadingEnvironmentWriter &w) { w.variables[4].offset = 40; },
         "outside the value blocks"},
        {"a weight missing", [](ShadingEnvironmentWriter &w) { w.settings[0].weights.pop_back(); },
         "one weight per variable"},
        {"a material binding past the variables",
         [](ShadingEnvironmentWriter &w) { w.material_bindings[0].index = 5; }, "names no variable"},
        {"a shader binding past the variables",
         [](ShadingEnvironmentWriter &w) { w.shader_bindings[1].index = 9; }, "names no variable"},
        {"no default", [](ShadingEnvironmentWriter &w) { w.settings[0].name = "day"; }, "no \"default\""},
        {"a count past the data",
         [](ShadingEnvironmentWriter &w) {
             // A single setting is left so that the size comparison between settings cannot fail
             // first. Its 4000 bytes are announced in the data, and the cut to 200 below leaves
             // most of them missing.
             w.settings.resize(1);
             w.settings[0].values.resize(4000);
         },
         "run past the data"},
    };
    for (const Case &c : cases) {
        ShadingEnvironmentWriter w = environment_writer();
        c.damage(w);
        std::vector<u8> bytes = w.write();
        if (std::string(c.what) == "a count past the data") bytes.resize(200);
        CrashCapture crash;
        crash.exit_code_of([&] { load(bytes, "levels/broken"); });
        ASSERT_FALSE(crash.reports.empty()) << c.what;
        const std::string text = crash.reports[0].message + crash.reports[0].details;
        EXPECT_THAT(text, HasSubstr(c.message)) << c.what;
        if (std::string(c.what) != "wrong version") {
            EXPECT_THAT(text, HasSubstr(IdString64("levels/broken").to_string())) << c.what;
        }
    }
}

// The handle sits eight bytes into the slot, after the texture's name. SKY_A alone is registered,
// so "default" gets its handle, while night's unloaded name and the name 0 of "empty" both get
// 0xFFFFFFFF.
TEST_F(ShadingEnvironmentTest, ResolveTexturesBindsLoadedOnesAndMarksTheRestMissing) {
    ShadingEnvironmentWriter w = environment_writer();
    w.settings.push_back({"empty", values(0, {}, 0, 0, {}), {1, 1, 1, 1, 1}});
    auto &r = const_cast<ShadingEnvironmentResource &>(load(w.write()));
    add_texture(SKY_A, 0x1234);
    shading_environment_resource::resolve_textures(nullptr, &r, nullptr, &resources);
    auto handle = [&](const char *setting) {
        u32 h;
        memcpy(&h, r.block(r.find_setting(name_hash(setting))) + SKY + 8, 4);
        return h;
    };
    EXPECT_EQ(handle("default"), 0x1234u);
    EXPECT_EQ(handle("night"), 0xFFFFFFFFu) << "not loaded";
    EXPECT_EQ(handle("empty"), 0xFFFFFFFFu) << "name 0";
}

// Takes one environment through bind, replay, blend, send and rebind. Textures are resolved before
// binding, because the default values sent to the twin include the texture's handle.
TEST_F(ShadingEnvironmentTest, SetResourceRegistersSortedMaterialsSendsThemFirstAndAppliesTheDefaults) {
    add_material_set(IdString64("environment_materials").id(), {"glass", "fog_card"});
    add_texture(SKY_A, 0x1234);
    auto &r = const_cast<ShadingEnvironmentResource &>(load(environment_writer().write()));
    shading_environment_resource::resolve_textures(nullptr, &r, nullptr, &resources);
    ShadingEnvironment &e = bound(r);
    ASSERT_EQ(e.materials.size(), 2u);
    EXPECT_LT(e.materials[0].key, e.materials[1].key);
    EXPECT_NE(e.materials[0].material->reference.id, u32(RenderObjectReference::NOT_REGISTERED));
    EXPECT_EQ(e.buffer.size(), u32(ENVIRONMENT_BLOCK));
    EXPECT_EQ(f32_at(e.buffer.data(), FOG), 1.0f);
    const u32 klass = render_object_classes::ids[RENDER_CLASS_SHADING_ENVIRONMENT];
    // Materials, values, then one variable record per shader binding.
    EXPECT_EQ(kinds_to(proxy.current->update_stream(0), klass), (std::vector<u32>{0, 2, 1, 1, 1}));
    // The order is that of the material bindings: tint to "glass", then fog to "fog_card".
    EXPECT_EQ(kinds_to(proxy.current->update_stream(0), render_object_classes::ids[RENDER_CLASS_MATERIAL]),
              (std::vector<u32>{Material::SET_VECTOR4, Material::SET_SCALAR}))
        << "the bound scalar and vector4 reach their materials";

    apply();
    RenderShadingEnvironment *t = twin();
    ASSERT_NE(t, nullptr);
    const u8 *fog = shader_value(*t, "fog_density", SHADER_SCALAR);
    const u8 *sun = shader_value(*t, "sun_direction", SHADER_VECTOR3);
    ASSERT_TRUE(fog && sun);
    EXPECT_EQ(f32_at(fog, 0), 1.0f);
    EXPECT_EQ(f32_at(sun, 8), 1.0f);
    EXPECT_EQ(texture_slot(*t, "sky_texture"), 0x1234u);
    EXPECT_EQ(t->buffer.size(), u32(ENVIRONMENT_BLOCK));
    ASSERT_NE(t->find_material(name_hash("glass")), nullptr);
    EXPECT_EQ(t->find_material(name_hash("glass"))->object_class, Material::class_id);
    EXPECT_EQ(t->find_material(name_hash("window")), nullptr) << "a missing key gives none";

    // Blending changes the main thread's values only; apply sends them.
    const ShadingEnvironment::BlendPair night = {IdString64("night").id(), 1.0f};
    e.blend(&night, 1, nullptr);
    apply();
    EXPECT_EQ(f32_at(shader_value(*twin(), "fog_density", SHADER_SCALAR), 0), 1.0f);
    // The environment's apply writes the records and the fixture's apply replays them; both are
    // needed before the twin shows night's fog of 3.
    e.apply();
    apply();
    EXPECT_EQ(f32_at(shader_value(*twin(), "fog_density", SHADER_SCALAR), 0), 3.0f);

    // Rebinding destroys the twin and registers a new one under a new id.
    const u32 old = e.id;
    e.set_resource(r, &resources);
    EXPECT_NE(e.id, old);
    EXPECT_EQ(
        kinds_to(proxy.current->destroy_stream, render_object_classes::ids[RENDER_CLASS_RENDER_WORLD]).size(),
        3u)
        << "the old twin and its two materials";
    apply();
    EXPECT_EQ(world->shading_environment_by_id(old), nullptr);
    ASSERT_NE(twin(), nullptr);
    EXPECT_EQ(f32_at(shader_value(*twin(), "fog_density", SHADER_SCALAR), 0), 1.0f) << "defaults again";
}

// Names are checked before anything is blended: "night" comes first and is valid, yet the buffer
// keeps its bytes because "noon" is unknown. An unknown override setting stops a valid blend in
// the same way.
TEST_F(ShadingEnvironmentTest, BlendWithAnUnknownSettingLogsAndChangesNothing) {
    ShadingEnvironment &e = bound(load(environment_writer().write()));
    const std::vector<u8> before(e.buffer.begin(), e.buffer.end());
    CapturedLog log;
    const ShadingEnvironment::BlendPair pairs[2] = {{IdString64("night").id(), 1.0f},
                                                    {IdString64("noon").id(), 1.0f}};
    e.blend(pairs, 2, nullptr);
    EXPECT_EQ(std::vector<u8>(e.buffer.begin(), e.buffer.end()), before);
    const u32 sun = name_hash("sun");
    const ShadingEnvironment::Override o = {name_hash("dusk"), &sun, 1};
    e.blend(pairs, 1, &o);
    EXPECT_EQ(std::vector<u8>(e.buffer.begin(), e.buffer.end()), before);
    EXPECT_TRUE(log.contains("has no setting")) << log.text;
}

TEST_F(ShadingEnvironmentTest, TwinIgnoresRecordsThatNameNoDeclaredVariableOrSlot) {
    ShadingEnvironment &e = bound(load(environment_writer().write()));
    apply();
    CapturedLog log;
    const u32 klass = render_object_classes::ids[RENDER_CLASS_SHADING_ENVIRONMENT];
    auto record = [&](u32 slot, u32 type, const char *name, u8 flag) {
        // A variable record of 48 bytes: seven words up to byte 28, a flag byte there, and the
        // value from 32 to the end. The 32 and 16 in the head match that position and length.
        u8 *p = static_cast<u8 *>(proxy.current->update_stream(0).write(1, 48, 8));
        memset(p, 0, 48);
        const u32 head[7] = {klass, e.id, 32, 16, slot, type, name_hash(name)};
        memcpy(p, head, sizeof head);
        p[28] = flag;
        const float v = 9.0f;
        memcpy(p + 32, &v, 4);
    };
    record(0, 0, "unknown", 1);
    record(7, 10, "sky_texture", 0);
    record(0, 10, "sky_texture", 0);
    apply();
    // Still default's 1, not the 9 that the refused records carry.
    EXPECT_EQ(f32_at(shader_value(*twin(), "fog_density", SHADER_SCALAR), 0), 1.0f);
    EXPECT_TRUE(log.contains("does not declare")) << log.text;
    EXPECT_TRUE(log.contains("resource slot 7")) << log.text;
    EXPECT_TRUE(log.contains("resource slot 0")) << log.text;
}

// Works on the block it is given, here a copy, and uses the resource for the variable's type and
// place. Name 0 sets the handle to 0xFFFFFFFF, and a variable that is not a texture is left alone.
TEST_F(ShadingEnvironmentTest, SetTextureVariableWritesNameAndHandleOfTextureSlotsOnly) {
    auto &r = const_cast<ShadingEnvironmentResource &>(load(environment_writer().write()));
    add_texture(SKY_B, 0x77);
    std::vector<u8> block(r.default_block(), r.default_block() + ENVIRONMENT_BLOCK);
    ShadingEnvironment::set_texture_variable(r, block.data(), name_hash("sky"), SKY_B, &resources);
    ShadingEnvironmentTexture slot;
    memcpy(&slot, block.data() + SKY, 16);
    EXPECT_EQ(slot.name, SKY_B);
    EXPECT_EQ(slot.handle, 0x77u);
    ShadingEnvironment::set_texture_variable(r, block.data(), name_hash("sky"), 0, &resources);
    memcpy(&slot, block.data() + SKY, 16);
    EXPECT_EQ(slot.handle, 0xFFFFFFFFu);
    const std::vector<u8> before = block;
    ShadingEnvironment::set_texture_variable(r, block.data(), name_hash("fog"), SKY_B, &resources);
    EXPECT_EQ(block, before) << "not a texture slot";
}

// At weight 0.5 fog goes from 1 half way to 5, which is 3. Had the small resource's 9 been blended
// first at weight 1, the result would be (9 + 5) / 2 = 7.
TEST_F(ShadingEnvironmentTest, OtherResourcesBlendTheirDefaultsWhenTheyShareTheLayout) {
    ShadingEnvironment &e = bound(load(environment_writer().write()));
    ShadingEnvironmentWriter same = environment_writer();
    same.settings[0].values = values(5, {0, 0, 1}, 2, SKY_A, {1, 0, 0, 1});
    add_resource("shading_environment", IdString64("env/same").id(),
                 const_cast<ShadingEnvironmentResource *>(&load(same.write(), "env/same")));
    ShadingEnvironmentWriter small;
    small.variables = {{0, 1, "fog", 0}};
    small.settings = {{"default", ShadingEnvironmentWriter::block(4, {{0, 9.0f}}), {1.0f}}};
    add_resource("shading_environment", IdString64("env/small").id(),
                 const_cast<ShadingEnvironmentResource *>(&load(small.write(), "env/small")));

    CapturedLog log;
    const ShadingEnvironment::BlendPair pairs[2] = {{IdString64("env/small").id(), 1.0f},
                                                    {IdString64("env/same").id(), 0.5f}};
    e.blend_resources(pairs, 2, resources);
    EXPECT_EQ(f32_at(e.buffer.data(), FOG), 3.0f) << "only the resource of the same layout blends";
    EXPECT_TRUE(log.contains("does not share this environment's layout")) << log.text;
}

// Without a request the environment's own data is returned, or null when there is no environment
// either. With one, both are merged into world_data and the view points there, so the caller has
// to keep that object alive while using the view.
TEST_F(ShadingEnvironmentTest, AViewWithDataOfItsOwnMergesItOverTheEnvironments) {
    bound(load(environment_writer().write()));
    apply();
    RenderShadingEnvironment &t = *twin();
    ShaderData world_data(allocator());
    EXPECT_EQ(world_view::view_shader_data(world_data, &t, nullptr), &t.shader_data);
    EXPECT_EQ(world_view::view_shader_data(world_data, nullptr, nullptr), nullptr);

    ShaderData request(allocator());
    request.add_variable({SHADER_SCALAR, 1, name_hash("fog_density"), ShaderVariable::NO_OFFSET, 0});
    request.add_variable({SHADER_SCALAR, 1, name_hash("exposure"), ShaderVariable::NO_OFFSET, 0});
    // Comes after the last variable and before put(): the variables were added without an offset
    // and need a place in the buffer before a value can be written.
    request.finalize();
    auto put = [&request](const char *name, float v) {
        const i32 i = request.find(name_hash(name), request.classes[SHADER_SCALAR].first,
                                   request.classes[SHADER_SCALAR].count);
        memcpy(request.value(u32(i)), &v, 4);
    };
    put("exposure", 0.5f);
    put("fog_density", 2.0f);
    ShaderData *view = world_view::view_shader_data(world_data, &t, &request);
    ASSERT_EQ(view, &world_data);
    auto scalar = [&](const char *name) {
        const i32 i = view->find(name_hash(name), view->classes[SHADER_SCALAR].first,
                                 view->classes[SHADER_SCALAR].count);
        // A missing variable reads as -1, which differs from the values put above.
        return i < 0 ? -1.0f : f32_at(view->value(u32(i)), 0);
    };
    EXPECT_EQ(scalar("fog_density"), 2.0f) << "the request's value wins";
    EXPECT_EQ(scalar("exposure"), 0.5f);
    const i32 sun = view->find(name_hash("sun_direction"), view->classes[SHADER_VECTOR3].first,
                               view->classes[SHADER_VECTOR3].count);
    ASSERT_GE(sun, 0);
    EXPECT_EQ(f32_at(view->value(u32(sun)), 8), 1.0f) << "the environment's own";
}

} // namespace
} // namespace tarrowen::test
