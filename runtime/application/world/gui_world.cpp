/*
 * Creates, updates and frees the GUIs and video players of a world, and registers GUIs and their
 * materials with the render proxy when there is one. Players are tracked in two lists: `players`
 * holds every live one and decides what gets freed, while `video_players` holds those that
 * update() advances. create_video_player() fills only the first, so a player stands still until it
 * is put in the second. destroy_video_player() takes it out of both before freeing it.
 */
#include "application/world/gui_world.h"

#include "application/gui/ivf_player.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

GuiWorld::GuiWorld(RenderWorldProxy *proxy, ResourceManager *resources, RenderInterface *render_interface,
                   ThreadManager *threads)
    : allocator("gui_world", memory_globals::default_allocator()), proxy(proxy), resources(resources),
      render_interface(render_interface), threads(threads), guis(allocator), video_players(allocator),
      players(allocator) {}

GuiWorld::~GuiWorld() {
    for (Gui *gui : guis)
        make_delete(allocator, gui);
    // A player left off the update list would otherwise outlive the world it plays into.
    for (const MadePlayer &p : players) {
        // Being in the update list only decides whether a warning is logged. The player is freed
        // either way, and exactly once, because the loop runs over `players`.
        bool listed = false;
        for (IvfPlayer *v : video_players)
            listed = listed || v == p.player;
        if (!listed)
            logging::log(LOG_WARNING, "World",
                         temp_printf("Video player of `%s` was not destroyed before its world",
                                     IdString64(p.name).to_string()));
        free_player(p.player);
    }
    guis.set_capacity(0);
    video_players.set_capacity(0);
    players.set_capacity(0);
}

Gui *GuiWorld::create_gui(const GuiSettings &settings, const void *const *material_sets, u32 count) {
    GuiSettings s = settings;
    // Overrides whatever the caller set: a GUI counts as legacy exactly when material sets are
    // passed.
    s.legacy = count > 0;
    Gui *gui = make_new<Gui>(allocator, allocator, s, resources, proxy);
    if (GuiMaterialMap *map = gui->settings.set_materials) {
        for (u32 i = 0; i < count; ++i) {
            const auto *set =
                static_cast<const MaterialManager *>(material_resource::object(material_sets[i]));
            // A set that does not resolve to an object is skipped, and the others still add their
            // materials.
            if (!set) continue;
            for (MaterialSlot *slot : set->slots) {
                Material *m = make_new<Material>(allocator, allocator, resources);
                m->name = slot->name;
                Material::set_template(*m, &slot->material_template, resources);
                map->push_back({slot->name, m});
            }
        }
        // Insertion sort: stable, and the lists are short.
        for (u32 i = 1; i < map->size(); ++i)
            for (u32 k = i; k > 0 && (*map)[k - 1].key > (*map)[k].key; --k) {
                const GuiMaterialEntry t = (*map)[k - 1];
                (*map)[k - 1] = (*map)[k];
                (*map)[k] = t;
            }
        if (proxy)
            for (const GuiMaterialEntry &e : *map)
                proxy->register_material(*e.material);
    }
    // Comes after its materials have been registered. Without a proxy the GUI is still created and
    // listed.
    if (proxy) proxy->register_gui(*gui);
    // Capacity grows 0, 10, 30, 70.
    if (guis.size() == guis.capacity()) guis.reserve(guis.capacity() * 2 + 10);
    guis.push_back(gui);
    return gui;
}

// A GUI that is not in the list is ignored. For a listed one the proxy is told first, since that
// needs `gui->reference`, which is gone after the delete.
void GuiWorld::destroy_gui(Gui *gui) {
    for (u32 i = 0; i < guis.size(); ++i) {
        if (guis[i] != gui) continue;
        guis.erase(&guis[i]);
        if (proxy) proxy->destroy_object(gui->reference);
        make_delete(allocator, gui);
        return;
    }
}

IvfPlayer *GuiWorld::create_video_player(u64 name, bool loop) {
    IvfPlayer *player = create_ivf_player(allocator, resources, name, render_interface, threads);
    if (loop) player->set_loop(true);
    players.push_back({player, name});
    return player;
}

// The textures are released through the render interface while the player still exists; the delete
// must come second.
void GuiWorld::free_player(IvfPlayer *player) {
    player->release_textures(render_interface);
    make_delete(allocator, player);
}

void GuiWorld::destroy_video_player(IvfPlayer *player) {
    u32 i = 0;
    // The pointer is only compared here, not followed, so one to a player already freed does no
    // harm as long as its address is not in use again.
    while (i < players.size() && players[i].player != player)
        ++i;
    if (i == players.size()) return;
    players[i] = players.back();
    players.pop_back();
    // The player must leave the update list before it is freed, or the next update() would call
    // into freed memory. Order is kept because it is the update order. A player that was never
    // listed is fine.
    remove(video_players, player, true);
    free_player(player);
}

bool GuiWorld::owns(const IvfPlayer *player) const {
    for (const MadePlayer &p : players)
        if (p.player == player) return true;
    return false;
}

void GuiWorld::update(float dt) {
    for (IvfPlayer *player : video_players)
        player->update(dt, render_interface);
}

// Taking A out of A B C leaves B C with `keep_order` and C B without it. Returns false when the
// player is not in the list.
bool GuiWorld::remove(Array<IvfPlayer *> &list, IvfPlayer *player, bool keep_order) {
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] != player) continue;
        if (keep_order)
            list.erase(&list[i]);
        else {
            list[i] = list.back();
            list.pop_back();
        }
        return true;
    }
    return false;
}

} // namespace tarrowen
