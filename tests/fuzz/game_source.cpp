// Compiles arbitrary bytes as a game source of the kind the first byte picks (kind 7: a PNG
// image; kind 9: a glyph font, of the system's DejaVu Sans only and few code points, so that no
// input names another file or makes a run slow). A source either
// compiles or fails with a message that names its file and line; nothing may leak or crash. What
// the animation kinds and particle effects compile must pass the engine's own checks, a unit's
// physics scene the physics layer's reader, an entity's data blocks the engine's property-block
// check, a unit's or level's Flow graph the engine's Flow check, and physics properties the
// engine's physics properties reader. A level's generated
// navigation reaches a stand-in generator, which checks the triangles it is given.
#include "application/entity/entity_resource.h"
#include "application/entity/property_block.h"
#include "application/flow/flow_data_check.h"
#include "application/particle/particle_effect_resource.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_curve.h"
#include "engine/animation/animation_state_machine_resource.h"
#include "engine/animation/bones_resource.h"
#include "engine/physics/physics_properties.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "game_data/flow_writer.h"
#include "game_data/game_sources.h"
#include "game_data/level_flow_parts.h"
#include "pxl/pxl.h"
#include "support/archive_over.h"
#include "support/fuzz_check.h"
#include "support/fuzz_fatal_error.h"

#include <cstdlib>
#include <cstring>

#include <string>

using namespace tarrowen;

namespace {

using test::fuzz_check;

// The names a source may refer to.
game_data::GameIndex index() {
    game_data::GameIndex game;
    game.resources = {{"material", "m"},  {"unit", "u"},          {"level", "l"},
                      {"animation", "a"}, {"state_machine", "s"}, {"texture", "t"}};
    game.bones = {{"b", {"root", "upper", "tip"}}};
    game.resources.insert({"bones", "b"});
    game.actor_templates = {"dynamic", "static"};
    game.shape_templates = {"default"};
    game.physics_materials = {"default"};
    game.unit_triangles["u"] = game_data::box_triangles(std::array<float, 3>{1, 2, 3}.data());
    // A height map of 3 x 3 texels, a mound in the middle.
    game.images["t"] = {3, 3, std::vector<u8>(36, 0)};
    game.images["t"].rgba[16] = 255;
    game.terrain_materials = {"m"};
    // A skinned material, which meshes with a skin name.
    game.resources.insert({"material", "sk"});
    game.skinned_materials = {"sk"};
    // A scene of two meshes, one of them triangles (a physics mesh and a hull), and a material set, which
    // entities' meshes and actors name.
    game.resources.insert({"scene", "sc"});
    game.scene_meshes["sc"] = {"rock", "slab"};
    game.scene_triangle_meshes["sc"] = {"slab"};
    game.scene_convex_meshes["sc"] = {"slab"};
    game.scene_nodes["sc"] = {"root", "top"};
    game.resources.insert({"material", "ms"});
    game.material_sets = {"ms"};
    game.obj_meshes["o"] = {"o.obj",
                            game_data::parse_obj_mesh("o.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")};
    // Levels to nest: "j" places "u"; "k" nests the fuzzed one, a loop its navigation must find.
    game.resources.insert({"level", "j"});
    game.level_sources["j"] = {"j.level", "units = [{ unit = \"u\" rotation = [0, 0, 0.6, 0.8] }]\n"};
    game.resources.insert({"level", "k"});
    game.level_sources["k"] = {"k.level", "units = [{ unit = \"u\" position = [1, 0, 0] }]\n"
                                          "levels = [{ level = \"l\" rotation = [0, 0, 1, 0] }]\n"};
    return game;
}

// Each block of the entities' data components passes the check the engine spawns them with.
void check_data_blocks(const std::string &entity) {
    const u8 *bytes = reinterpret_cast<const u8 *>(entity.data());
    u32 words[3];
    memcpy(words, bytes + entity_resource::HEADER_BYTES, 8);
    size_t at = entity_resource::HEADER_BYTES + 8 + 4 * size_t(words[0]);
    for (u32 r = words[1]; r-- > 0;) {
        memcpy(words, bytes + at, 12);
        const size_t end = at + words[1];
        if (words[0] == IdString32("data").id())
            for (size_t block = at + 12 + 4 * size_t(words[2]); block < end;) {
                fuzz_check(property_block::validate(bytes + block, u32(end - block)));
                u32 capacity;
                memcpy(&capacity, bytes + block, 4);
                block += capacity;
            }
        at = end;
    }
}

// Every face names vertices it was given; the sizes are what the level asked for.
std::string check_navigation(const game_data::NavigationGeneration &input, std::string &) {
    fuzz_check(!input.faces.empty() && input.faces.size() % 3 == 0 && input.vertices.size() % 3 == 0);
    for (unsigned face : input.faces)
        fuzz_check(face < input.vertices.size() / 3);
    fuzz_check(input.entity_radius > 0 && input.entity_height > 0 && input.step_max > 0);
    return "navdata";
}

// The compiled state machine reads back without a problem.
void check_state_machine(const std::string &bytes) {
    Allocator &a = memory_globals::default_allocator();
    AnimationStateMachineResource machine(a);
    {
        InputArchive archive(make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size())), 0,
                             bytes.size(), a);
        char problem[animation_state_machine_resource::PROBLEM_SIZE] = {};
        fuzz_check(animation_state_machine_resource::read(machine, archive, problem));
    }
}

class PhysicsAllocator : public physx::PxAllocatorCallback {
public:
    void *allocate(size_t size, const char *, const char *, int) override {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void *p) override { std::free(p); }
};

class QuietPhysics : public physx::PxErrorCallback {
public:
    void reportError(physx::PxErrorCode::Enum, const char *, const char *, int) override {}
};

physx::PxSerializationRegistry *physics_registry;

// A part of the scene as the physics layer reads it, from a 128-byte aligned copy; null if refused.
physx::PxCollection *read_part(const std::vector<u8> &scene, u32 offset, u32 size,
                               physx::PxCollection *shared, void *&block) {
    block = std::aligned_alloc(128, (size + 127) & ~size_t(127));
    memcpy(block, scene.data() + offset, size);
    return physx::PxSerialization::createCollectionFromBinary(block, size, *physics_registry, shared);
}

u32 trailer_word(const std::vector<u8> &scene, u32 back) {
    u32 v;
    memcpy(&v, scene.data() + scene.size() - back, 4);
    return v;
}

// The unit's physics scene, compiled on its own, is one the physics layer takes.
void check_physics_scene(const game_data::SourceFile &f, const game_data::GameIndex &game) {
    std::vector<std::string> nodes;
    const ConfigValue &list = f.root().get("nodes");
    for (u32 i = 0; i < list.size(); ++i)
        nodes.push_back(list.element(i).get("name").c_str());
    if (nodes.empty()) nodes.push_back("root");
    const std::vector<u8> scene =
        game_data::compile_physics_scene(f, f.root().get("physics_scene"), nodes, {}, game);
    if (scene.empty()) return;
    void *shared_block = nullptr, *instance_block = nullptr;
    physx::PxCollection *shared =
        read_part(scene, trailer_word(scene, 120), trailer_word(scene, 116), nullptr, shared_block);
    fuzz_check(shared != nullptr);
    physx::PxCollection *instance =
        read_part(scene, trailer_word(scene, 48), trailer_word(scene, 44), shared, instance_block);
    fuzz_check(instance != nullptr);
    physx::PxCollectionExt::releaseObjects(*instance);
    instance->release();
    physx::PxCollectionExt::releaseObjects(*shared);
    shared->release();
    std::free(instance_block);
    std::free(shared_block);
}

// The Flow of a `flow` member, compiled on its own (a level's with its level's nodes), passes the
// engine's check of what its events reach.
void check_flow_graph(const game_data::SourceFile &f, bool level) {
    game_data::FlowWriter flow;
    game_data::LevelFlowParts parts;
    const u32 end =
        game_data::add_flow_graph(f, f.root().get("flow"), flow, 32, nullptr, level ? &parts : nullptr);
    flow.image.resize((end + 15) & ~15u, 0);
    const std::vector<u8> block = flow.build();
    fuzz_check(flow::check_flow_data(block.data(), block.size(), memory_globals::default_allocator()) ==
               nullptr);
}

// The physics properties compiled from the source load through the engine's reader.
void check_physics_properties(const game_data::SourceFile &f) {
    game_data::GameIndex game;
    const std::string bytes = game_data::compile_physics_properties(&f, game);
    Allocator &a = memory_globals::default_allocator();
    try {
        InputArchive archive = test::archive_over(a, bytes.data(), bytes.size());
        const IdString64 name("global");
        physics_properties::destroy(nullptr, physics_properties::load(nullptr, &name, archive, a, nullptr), a,
                                    nullptr);
    } catch (const test::FatalError &) {
        fuzz_check(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    static PhysicsAllocator allocator;
    static QuietPhysics errors;
    physx::PxFoundation *foundation = PxCreateFoundation(physx::PX_FOUNDATION_VERSION, allocator, errors);
    physx::PxPhysics *physics =
        PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
    physics_registry = physx::PxSerialization::createSerializationRegistry(*physics);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static const game_data::GameIndex game = index();
    const u8 kind = data[0] % 18;
    static const char *const FILES[] = {"u.unit",
                                        "l.level",
                                        "n.network_config",
                                        "m.material",
                                        "s.shading_environment",
                                        "s.shader_library",
                                        "global.physics_properties",
                                        "t.png",
                                        "e.entity",
                                        "f.glyph_font",
                                        "v.vector_field",
                                        "b.bones",
                                        "a.animation",
                                        "s.state_machine",
                                        "c.animation_curves",
                                        "p.particle_effect",
                                        "t.texture",
                                        "r.scene"};
    try {
        if (kind == 7) {
            game_data::compile_png_texture(FILES[kind],
                                           std::string(reinterpret_cast<const char *>(data + 1), size - 1));
            return 0;
        }
        const game_data::SourceFile f(FILES[kind],
                                      std::string(reinterpret_cast<const char *>(data + 1), size - 1));
        if (kind == 9) {
            const ConfigValue &font = f.root().get("font");
            if (font.type() != ConfigValue::STRING ||
                std::string(font.c_str()) != "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
                return 0;
            const ConfigValue &ranges = f.root().get("ranges");
            u64 code_points = 0;
            for (u32 i = 0; i < ranges.size(); ++i) {
                const ConfigValue &r = ranges.element(i);
                if (r.size() == 2)
                    code_points += u64(u32(r.element(1).to_integer()) - u32(r.element(0).to_integer()));
            }
            if (code_points > 256) return 0;
            game_data::compile_glyph_font(f, "");
            return 0;
        }
        if (kind == 16) {
            // Small sides only: a 4096 x 4096 level is valid but takes the fuzzer a second to fill.
            // Textures of images are game_source_kinds', which writes the one image they may name.
            if (!f.root().get("image").is_nil()) return 0;
            const ConfigValue &side = f.root().get("size");
            for (u32 i = 0; i < side.size(); ++i)
                if (side.element(i).to_integer() > 256 || side.element(i).to_float() > 256) return 0;
            const game_data::StreamedTexture t = game_data::compile_streamed_texture(f, "");
            fuzz_check(!t.stream.empty() && t.data.size() > 4 + 144 + 4);
            return 0;
        }
        switch (kind) {
        case 0:
            check_flow_graph(f, false); // first: the unit may name flows the index does not hold
            game_data::compile_unit(f, game);
            check_physics_scene(f, game);
            game_data::unit_mesh_triangles(f, game);
            break;
        case 1:
            check_flow_graph(f, true);
            game_data::compile_level(f, game);
            game_data::set_navigation_generator(check_navigation);
            game_data::compile_level_navigation(f, game);
            break;
        case 2:
            game_data::compile_network_config(f);
            break;
        case 3:
            game_data::compile_material(f, "m", game);
            break;
        case 4:
            game_data::compile_shading_environment(f);
            break;
        case 6:
            check_physics_properties(f);
            break;
        case 8: {
            const std::string entity = game_data::compile_entity(f, game);
            fuzz_check(entity_resource::validate(entity.data(), entity.size()) == nullptr);
            check_data_blocks(entity);
            break;
        }
        case 10:
            game_data::compile_vector_field(f);
            break;
        case 11: {
            const std::string bones = game_data::compile_bones(f);
            fuzz_check(bones_resource::validate(bones.data(), bones.size()));
            break;
        }
        case 12: {
            const std::string clip = game_data::compile_animation(f, game);
            fuzz_check(animation_clip::validate(clip.data(), clip.size()));
            break;
        }
        case 13:
            check_state_machine(game_data::compile_state_machine(f, game));
            break;
        case 14: {
            const std::string curves = game_data::compile_animation_curves(f);
            fuzz_check(animation_curve::validate(curves.data(), curves.size()));
            break;
        }
        case 15: {
            const std::string effect = game_data::compile_particle_effect(f, game);
            u32 bad_type = 0;
            fuzz_check(particle_effect_resource::validate(effect.data(), effect.size(), &bad_type) ==
                       nullptr);
            break;
        }
        case 17:
            game_data::compile_scene(f, game);
            break;
        default:
            game_data::compile_shader_library(f);
            break;
        }
    } catch (const game_data::SourceError &e) {
        // A loop of nested levels is told where it closes: in the level that nests the fuzzed one.
        fuzz_check(e.message.rfind(std::string(FILES[kind]) + ": ", 0) == 0 ||
                   (kind == 1 && e.message.rfind("k.level: ", 0) == 0));
    }
    return 0;
}
