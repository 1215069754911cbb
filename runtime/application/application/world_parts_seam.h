#pragma once

#include "application/gui/gui.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// Stand-ins for the parts a world owns whose code does not exist yet: the particle and GUI worlds and
// navigation meshes. Each does nothing beyond
// what the world's own code and the script bindings read back; the world makes and destroys them in their
// final order, so that the real ones drop in without reordering.
namespace tarrowen {

class SceneGraph;
class Unit;

enum ParticleEventTag : u32 {
    PARTICLE_RAY_EVENT = 0x34A54731,   // a ray from origin along direction, answered with the hit
    PARTICLE_QUERY_EVENT = 0x6B47E191, // a height field filled by rays down from a start height
    PARTICLE_FIELD_EVENT = 0xDA17DF7D, // a vector field evaluated at positions
};

struct ParticleHeightfield;

// One of a frame's particle events; which fields count depends on the tag.
struct ParticleEvent {
    u32 tag;
    u32 effect; // the effect that gets the answer
    Vector3 origin, direction;
    ParticleHeightfield *query;
    float parameter; // the height the rays start from
    u32 field;
    u32 count;
    const Vector4 *positions; // may be unaligned
    const void *parameters;
};

// The answer to a particle's ray: the surface normal and the plane offset dot(normal, hit).
struct ParticleRayHit {
    u32 hit;
    Vector3 normal;
    float plane_offset;
};
static_assert(sizeof(ParticleRayHit) == 20);

// The heights a particle effect asks for: R x R samples from the origin in steps of the cell size,
// -10000 where no ray hit.
struct ParticleHeightfield {
    float origin[2];
    float cell;
    u32 resolution;
    float *heights;
};

// The node of a unit's scene graph an effect is linked to.
struct ParticleNode {
    SceneGraph *scene_graph;
    u32 node;
};

// The script-facing operations are virtual, as the real particle world's are, so that tests can
// record what reaches them. Ids are handed out from 1 and nothing else is kept.
struct ParticleWorld {
    explicit ParticleWorld(Allocator &a) : events(a), answered_rays(a), answered_fields(a), effects(a) {}
    virtual ~ParticleWorld() = default;
    virtual u32 create_particles(u64 name, const Matrix4x4 &pose) { return ++last_id; }
    virtual void destroy_particles(u32 id) {}
    virtual void stop_spawning_particles(u32 id) {}
    virtual bool are_particles_playing(u32 id) { return false; }
    virtual void move_particles(u32 id, const Matrix4x4 &pose) {}
    virtual void link_particles(u32 id, Unit *unit, const ParticleNode &node, const Matrix4x4 &local_pose,
                                u32 policy) {}
    virtual u32 find_particles_variable(u64 effect, u32 variable) { return 0xFFFFFFFF; }
    virtual void set_particles_variable(u32 id, u32 variable, const Vector3 &value) {}
    virtual void set_particles_life_time(u32 id, float seconds) {}
    virtual bool has_particles_material(u32 id, u32 material) { return false; }
    virtual void set_particles_material_scalar(u32 id, u32 material, u32 variable, float value) {}
    virtual void set_particles_material_vector2(u32 id, u32 material, u32 variable, const Vector2 &value) {}
    virtual void set_particles_material_vector3(u32 id, u32 material, u32 variable, const Vector3 &value) {}
    virtual void set_particles_material_vector4(u32 id, u32 material, u32 variable, const Vector4 &value) {}
    virtual void set_particles_material_matrix4x4(u32 id, u32 material, u32 variable,
                                                  const Matrix4x4 &value) {}
    // Colours are (r, g, b, a) in 0 to 1.
    virtual void set_particles_material_color(u32 id, u32 material, u32 variable, const Vector4 &color) {
        set_particles_material_vector4(id, material, variable, color);
    }
    virtual void set_particles_light_intensity(float intensity) {}
    virtual void set_particles_light_intensity_exponent(u32 id, float exponent) {}

    void unit_destroyed(const void *scene_graph) {}
    // Placed effects: each is recorded by name and pose; its handle is the record's index. A
    // destroyed one keeps its record with the name cleared.
    struct PlacedEffect {
        u64 name;
        Matrix4x4 pose;
    };
    u32 create_effect(u64 name, const Matrix4x4 &pose) {
        effects.push_back({name, pose});
        return effects.size() - 1;
    }
    void destroy_effect(u32 handle) { effects[handle].name = 0; }
    // Answers; the world calls these under its particle lock.
    void ray_hit(const ParticleEvent &e, const ParticleRayHit &) { answered_rays.push_back(e.effect); }
    void field_results(const ParticleEvent &e, const Vector4 *results, u32 n) {
        for (u32 i = 0; i < n; ++i)
            answered_fields.push_back(results[i]);
    }

    Array<ParticleEvent> events; // this frame's
    Array<u32> answered_rays;
    Array<Vector4> answered_fields;
    Array<PlacedEffect> effects;
    u32 last_id = 0;
};

// A video player knows its video and counts its resets.
struct VideoPlayer {
    u64 name;
    u8 loop;
    u32 resets;
    void reset() { ++resets; }
};

// The GUIs and video players of a world; `video_players` are the ones updated each frame.
struct GuiWorld {
    explicit GuiWorld(Allocator &a) : allocator(&a), guis(a), video_players(a), made_players(a) {}
    ~GuiWorld() {
        for (Gui *g : guis)
            make_delete(*allocator, g);
        for (VideoPlayer *p : made_players)
            make_delete(*allocator, p);
    }
    void update(float g) {}
    // Not registered and given no materials yet: the sets are only counted into the legacy flag.
    Gui *create_gui(const GuiSettings &settings, const void *const *material_sets, u32 count) {
        GuiSettings s = settings;
        s.legacy = count > 0;
        Gui *g = make_new<Gui>(*allocator, *allocator, s, nullptr, nullptr);
        guis.push_back(g);
        return g;
    }
    void destroy_gui(Gui *gui) {
        for (u32 i = 0; i < guis.size(); ++i)
            if (guis[i] == gui) {
                for (u32 k = i + 1; k < guis.size(); ++k)
                    guis[k - 1] = guis[k];
                guis.pop_back();
                make_delete(*allocator, gui);
                return;
            }
    }
    VideoPlayer *create_video_player(u64 name, bool loop) {
        VideoPlayer *p = make_new<VideoPlayer>(*allocator, VideoPlayer{name, u8(loop), 0});
        made_players.push_back(p);
        return p;
    }
    // A player this GUI world no longer holds is left alone.
    void destroy_video_player(VideoPlayer *player) {
        if (!remove(made_players, player, false)) return;
        remove(video_players, player, true);
        make_delete(*allocator, player);
    }
    // Takes the first entry out; the last one moves into its place unless `keep_order`.
    static bool remove(Array<VideoPlayer *> &list, VideoPlayer *player, bool keep_order) {
        for (u32 i = 0; i < list.size(); ++i)
            if (list[i] == player) {
                if (keep_order)
                    for (u32 k = i + 1; k < list.size(); ++k)
                        list[k - 1] = list[k];
                else
                    list[i] = list.back();
                list.pop_back();
                return true;
            }
        return false;
    }

    Allocator *allocator;
    Array<Gui *> guis;
    Array<VideoPlayer *> video_players;
    Array<VideoPlayer *> made_players; // every live one, freed with the GUI world
};

namespace navigation {
// A navigation mesh remembers the navigation data it was built from.
struct Mesh {
    enum : u32 { TAG = 0x4760754E };
    Mesh(const Matrix4x4 &pose, const void *navigation_data) : tag(TAG), pose(pose), data(navigation_data) {}
    u32 tag;
    Matrix4x4 pose;
    const void *data;
};
} // namespace navigation

} // namespace tarrowen
