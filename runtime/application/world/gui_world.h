#pragma once

#include "application/gui/gui.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class IvfPlayer;
class RenderInterface;
class RenderWorldProxy;
class ResourceManager;
class ThreadManager;

// The GUIs and video players of a world, allocated from its own "gui_world" allocator. Every player
// it made stays its own until destroyed; only the listed ones are updated each frame.
class GuiWorld {
public:
    GuiWorld(RenderWorldProxy *proxy, ResourceManager *resources, RenderInterface *render_interface,
             ThreadManager *threads);
    ~GuiWorld();
    GuiWorld(const GuiWorld &) = delete;
    GuiWorld &operator=(const GuiWorld &) = delete;

    // With material sets the GUI gets one material per slot of each, sorted by name and registered;
    // without, an empty material list.
    Gui *create_gui(const GuiSettings &settings, const void *const *material_sets, u32 count);
    void destroy_gui(Gui *gui);

    IvfPlayer *create_video_player(u64 name, bool loop);
    // A player this GUI world did not make, or already destroyed, is left alone.
    void destroy_video_player(IvfPlayer *player);
    bool owns(const IvfPlayer *player) const;
    void update(float dt);

    // Takes the first entry out; the last one moves into its place unless `keep_order`.
    static bool remove(Array<IvfPlayer *> &list, IvfPlayer *player, bool keep_order);

    struct MadePlayer {
        IvfPlayer *player;
        u64 name;
    };

    ChildAllocator allocator;
    RenderWorldProxy *proxy;
    ResourceManager *resources;
    RenderInterface *render_interface;
    ThreadManager *threads;
    Array<Gui *> guis;
    Array<IvfPlayer *> video_players; // updated each frame
    Array<MadePlayer> players;        // every live one

private:
    void free_player(IvfPlayer *player);
};

} // namespace tarrowen
