#pragma once

#include "game_data/game_sources.h"
#include "game_data/unit_writer.h"

#include <string>

namespace game_data {

// A unit's terrain from its `terrains` entry (unit_source.cpp shows the form): the record the unit
// resource holds and the material its slot names.
struct TerrainSource {
    TerrainRecord record;
    std::string material;
    // The height map's pixels (empty without one) and the terrain's size: x, y and the height of a
    // white texel.
    PngImage height_map = {0, 0, {}};
    std::array<float, 3> size = {1, 1, 1};
};

TerrainSource compile_terrain(const SourceFile &source, const ConfigValue &object, const std::string &name,
                              const GameIndex &game);

// A height-field shape of the terrain's height map for an actor at the unit's root node, the
// terrain's own: its samples are the red channel's, so that what rests on it lies on the surface
// drawn. The terrain needs a height map.
ShapeRecord terrain_height_field(const TerrainSource &terrain);

} // namespace game_data
