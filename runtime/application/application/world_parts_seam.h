#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// Stand-ins for the parts a world owns whose code does not exist yet: the GUI world, the
// brush system and navigation meshes. Each does nothing beyond
// what the world's own code and the script bindings read back; the world makes and destroys them in their
// final order, so that the real ones drop in without reordering.
namespace tarrowen {

// What a GUI is made from, in the order the GUI world reads it.
struct GuiSettings {
    u8 is_screen;
    u8 shadow_caster;
    Vector2 position;
    Vector2 scale;
    u8 dock_right;
    u8 dock_top;
    Matrix4x4 pose;
    float width, height;
    void *built[2]; // filled while the GUI is built
    u8 immediate;
    u8 has_materials;
};

// A GUI keeps its settings and how many material sets it was given.
struct Gui {
    enum : u32 { TYPE_TAG = 0x45324383 };
    u32 tag;
    GuiSettings settings;
    u32 material_sets;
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
    Gui *create_gui(const GuiSettings &settings, const void *const *material_sets, u32 count) {
        Gui *g = make_new<Gui>(*allocator, Gui{Gui::TYPE_TAG, settings, count});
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
// Scatters are recorded by the set of units left unspawned and the density; the handle counts
// them from 0. `destroyed` counts their destruction.
struct BrushSystem {
    explicit BrushSystem(Allocator &a) : unspawned(a) {}
    void update() {}
    u32 create_scatter(const Matrix4x4 &pose, const void *data, const u32 *unspawned_units, u32 count,
                       float lod_density) {
        unspawned.clear();
        for (u32 i = 0; i < count; ++i)
            unspawned.push_back(unspawned_units[i]);
        density = lod_density;
        return created++;
    }
    void destroy_scatter(u32 handle) { ++destroyed; }
    Array<u32> unspawned; // of the last scatter
    float density = 0.0f;
    u32 created = 0, destroyed = 0;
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
