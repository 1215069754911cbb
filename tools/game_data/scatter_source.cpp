// A level's scatter from the `scatter` member of its source: brushes of one unit each and the
// places they put it, spawned near the scatter system's observers.
//   scatter = [{ unit = "units/tuft" spawn_distance = 30 unspawn_distance = 35 fade = "pop"
//                fade_range = 5 fade_from = 0 fade_to = 1 pool_size = -1 preheat_pool = false
//                density = true
//                placements = [{ position = [1, 2, 0] rotation = [0, 0, 0, 1] }] }]
// fade: pop, slide_z (fade_from and fade_to are heights, by default -2 and 0) or scale (by
// default 0 to 1); pool_size -1 pools without limit; density: thinned by the render setting
// "lod_scatter_density".

#include "foundation/utility/id_string.h"
#include "game_data/brush_set_writer.h"
#include "game_data/game_sources.h"

#include <algorithm>
#include <cmath>

namespace game_data {

using namespace tarrowen;

std::vector<u8> compile_scatter(const SourceFile &f, const ConfigValue &list, const GameIndex &game) {
    BrushSetWriter set;
    for (u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &o = list.element(i);
        const std::string owner = "scatter brush " + std::to_string(i + 1);
        f.only(o, owner,
               {"unit", "spawn_distance", "unspawn_distance", "fade", "fade_range", "fade_from", "fade_to",
                "pool_size", "preheat_pool", "density", "placements"});
        const std::string unit = named_resource(f, o, "unit", owner, "unit", game, "\"<unit resource>\"");
        const std::string fade = f.text_or(o, "fade", owner, "pop");
        const char *const fades[] = {"pop", "slide_z", "scale"};
        const u32 method = u32(std::find(std::begin(fades), std::end(fades), fade) - std::begin(fades));
        if (method == 3)
            f.fail(o.get("fade"), owner + " has fade " + quoted(fade) + " (expected pop, slide_z or scale)");
        const float spawn = f.number(o, "spawn_distance", owner);
        const float unspawn = f.number_or(o, "unspawn_distance", owner, spawn);
        if (!(spawn > 0 && unspawn >= spawn))
            f.fail(SourceFile::place(o, "unspawn_distance"),
                   owner + ": `spawn_distance` must be above 0 and `unspawn_distance` no less");
        const float pool = f.number_or(o, "pool_size", owner, -1);
        if (!(pool == std::floor(pool) && pool >= -1 && pool <= 65536))
            f.fail(o.get("pool_size"), owner + ": `pool_size` is not -1 or a whole number up to 65536");
        BrushSetWriter::Brush brush;
        brush.settings = brush_settings(IdString64(unit.c_str()).id(), spawn, unspawn, method, i32(pool));
        brush.settings.fade_range = f.number_or(o, "fade_range", owner, brush.settings.fade_range);
        if (!(brush.settings.fade_range > 0))
            f.fail(o.get("fade_range"), owner + ": `fade_range` is not above 0");
        brush.settings.fade_from = f.number_or(o, "fade_from", owner, brush.settings.fade_from);
        brush.settings.fade_to = f.number_or(o, "fade_to", owner, brush.settings.fade_to);
        brush.settings.preheat_pool = f.flag_or(o, "preheat_pool", owner, false);
        brush.settings.user_setting_density = f.flag_or(o, "density", owner, true);
        const ConfigValue &placements = f.list(o, "placements", owner);
        if (placements.size() == 0)
            f.fail(o, owner + " has no placements (expected placements = [{ position = [<x>, <y>, <z>] }])");
        for (u32 k = 0; k < placements.size(); ++k) {
            const ConfigValue &p = placements.element(k);
            const std::string at = owner + "'s placement " + std::to_string(k + 1);
            f.only(p, at, {"position", "rotation"});
            BrushSetWriter::Placement placement;
            placement.position = f.numbers<3>(p, "position", at);
            placement.rotation = f.rotation_or_identity(p, at);
            // No level unit's index: an object set leaves out only placements of its units.
            placement.id = 0xFFFFFFFF;
            brush.placements.push_back(placement);
        }
        set.brushes.push_back(brush);
    }
    return set.write();
}

} // namespace game_data
