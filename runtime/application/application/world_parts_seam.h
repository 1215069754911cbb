#pragma once

#include "application/gui/gui.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// Stand-ins for the parts a world owns whose code does not exist yet: the GUI world and navigation
// meshes. Each does nothing beyond
// what the world's own code and the script bindings read back; the world makes and destroys them in their
// final order, so that the real ones drop in without reordering.
namespace tarrowen {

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
