// A unit's height-field terrain. It lies about the unit's root node, x and y from -size / 2 to
// size / 2 and z from 0 to the height of a white texel; the height map's texels cover it edge to
// edge, its top row at +y, and the engine draws it as patches of a quadtree `levels` deep, each a
// 33 x 33 grid, finer near the camera.

#include "game_data/terrain_source.h"

#include "foundation/utility/id_string.h"
#include "game_data/float_bits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

// A quadtree deeper than this has leaves finer than the largest height map's texels.
const u32 MAX_TERRAIN_LEVELS = 8;
// A leaf patch's grid has 32 cells a side.
const float PATCH_CELLS = 32;
// A layer holds 8 named groups of values at most; a source's numbers are whole up to 2^24.
const size_t MAX_QUERY_VALUES = 8;
const u32 MAX_QUERY_VALUE = 1u << 24;

// The height in metres of texel (x, y) of the map.
float texel_height(const TerrainSource &t, u32 x, u32 y) {
    return float(t.height_map.rgba[4 * (size_t(y) * t.height_map.width + x)]) / 255.0f * t.size[2];
}

// The lowest and highest height over the texels under the patch of that centre and size.
std::array<float, 2> patch_heights(const TerrainSource &t, float cx, float cy, float w, float h) {
    if (t.height_map.rgba.empty()) return {0, 0};
    const float last_x = float(t.height_map.width - 1), last_y = float(t.height_map.height - 1);
    auto texel_x = [&](float x) { return std::clamp((x / t.size[0] + 0.5f) * last_x, 0.0f, last_x); };
    auto texel_y = [&](float y) { return std::clamp((0.5f - y / t.size[1]) * last_y, 0.0f, last_y); };
    const u32 x0 = u32(std::floor(texel_x(cx - w / 2))), x1 = u32(std::ceil(texel_x(cx + w / 2)));
    const u32 y0 = u32(std::floor(texel_y(cy + h / 2))), y1 = u32(std::ceil(texel_y(cy - h / 2)));
    std::array<float, 2> range = {texel_height(t, x0, y0), texel_height(t, x0, y0)};
    for (u32 y = y0; y <= y1; ++y)
        for (u32 x = x0; x <= x1; ++x) {
            const float z = texel_height(t, x, y);
            range = {std::min(range[0], z), std::max(range[1], z)};
        }
    return range;
}

// Node `index` and, above the last level, its four children (-x -y, +x -y, +x +y, -x +y), each
// after its parent.
void add_patches(TerrainSource &t, u32 index, float cx, float cy, float w, float h, u32 levels_left) {
    const std::array<float, 2> range = patch_heights(t, cx, cy, w, h);
    std::vector<TerrainPatchNode> &nodes = t.record.patch_nodes;
    const u32 leaf = TerrainPatchNode::LEAF;
    nodes[index] = {range[0], range[1], {leaf, leaf, leaf, leaf}};
    if (levels_left == 1) return;
    const u32 first = u32(nodes.size());
    nodes.resize(first + 4);
    for (u32 c = 0; c < 4; ++c)
        nodes[index].children[c] = first + c;
    const float dx[4] = {-1, 1, 1, -1}, dy[4] = {-1, -1, 1, 1};
    for (u32 c = 0; c < 4; ++c)
        add_patches(t, first + c, cx + dx[c] * w / 4, cy + dy[c] * h / 4, w / 2, h / 2, levels_left - 1);
}

// Enough levels for a leaf's grid to reach the map's texels.
u32 default_levels(const PngImage &map) {
    u32 levels = 1;
    for (float cells = PATCH_CELLS; cells < float(std::max(map.width, map.height) - 1); cells *= 2)
        ++levels;
    return std::min(levels, MAX_TERRAIN_LEVELS);
}

// Member `values = { footstep = 3 }`: what Unit.query_material gives for each name where a ray
// hits the terrain's height field, the same for whichever of its five material slots the hit takes.
std::vector<std::array<u32, 6>> query_values(const SourceFile &f, const ConfigValue &o,
                                             const std::string &owner) {
    const ConfigValue &values = o.get("values");
    std::vector<std::array<u32, 6>> out;
    if (values.is_nil()) return out;
    if (values.type() != ConfigValue::OBJECT)
        f.fail(values, owner + "'s values are not { <name> = <whole number> }");
    for (ConfigValue::Iterator it = values.begin(); it != values.end(); ++it) {
        const ConfigValue &v = it.value();
        const float n =
            v.type() == ConfigValue::INTEGER || v.type() == ConfigValue::FLOAT ? number_of(v) : -1;
        if (!(n >= 0 && n < float(MAX_QUERY_VALUE) && n == std::floor(n)))
            f.fail(v, owner + "'s value " + quoted(it.key().c_str()) + " is not a whole number from 0 to " +
                          std::to_string(MAX_QUERY_VALUE - 1));
        if (out.size() == MAX_QUERY_VALUES)
            f.fail(v, owner + " has more than " + std::to_string(MAX_QUERY_VALUES) + " values");
        const u32 w = u32(n);
        out.push_back({IdString32(it.key().c_str()).id(), w, w, w, w, w});
    }
    return out;
}

} // namespace

TerrainSource compile_terrain(const SourceFile &f, const ConfigValue &o, const std::string &name,
                              const GameIndex &game) {
    const std::string owner = "terrain " + quoted(name);
    f.only(o, owner, {"name", "material", "size", "height_map", "blend_mask", "levels", "values"});
    TerrainSource t;
    t.material = named_resource(f, o, "material", owner, "material", game, "\"<material resource>\"");
    if (!game.terrain_materials.count(t.material))
        f.fail(o.get("material"), owner + " names material " + quoted(t.material) +
                                      ", which is no terrain material (terrain = true)");
    t.size = f.numbers_or<3>(o, "size", owner, {1, 1, 1});
    for (float s : t.size)
        if (!(s > 0 && s <= 1e6f))
            f.fail(o.get("size"), owner + "'s size is not three lengths above 0 and at most 1000000 metres");
    t.record.name = IdString32(name.c_str()).id();
    t.record.material_slot = t.record.name;
    t.record.bounds = {-t.size[0] / 2, -t.size[1] / 2, 0, t.size[0] / 2, t.size[1] / 2, t.size[2]};

    const std::string height_map = f.text_or(o, "height_map", owner, "");
    if (!height_map.empty()) {
        const auto found = game.images.find(height_map);
        if (found == game.images.end())
            f.fail(o.get("height_map"), owner + " names height map " + quoted(height_map) +
                                            ", which is no PNG image of the game (a .png file)");
        if (found->second.width < 2 || found->second.height < 2)
            f.fail(o.get("height_map"),
                   owner + "'s height map " + quoted(height_map) + " has fewer than 2 x 2 texels");
        t.height_map = found->second;
    }
    t.record.layers.push_back({height_map.empty() ? 0 : IdString64(height_map.c_str()).id(), 0});
    t.record.layers[0].entries = query_values(f, o, owner);
    const std::string mask = f.text_or(o, "blend_mask", owner, "");
    if (!mask.empty()) {
        if (!game.holds("texture", mask))
            f.fail(o.get("blend_mask"), owner + " names blend mask " + quoted(mask) +
                                            ", which the game does not hold (a .png or .texture file)");
        t.record.layers.push_back({IdString64(mask.c_str()).id(), TerrainLayerRecord::BLEND_MASK});
    }

    u32 levels = t.height_map.rgba.empty() ? 1 : default_levels(t.height_map);
    if (!o.get("levels").is_nil()) {
        const float asked = f.number(o, "levels", owner);
        if (!(asked >= 1 && asked <= float(MAX_TERRAIN_LEVELS) && asked == std::floor(asked)))
            f.fail(o.get("levels"),
                   owner + "'s levels is not a whole number from 1 to " + std::to_string(MAX_TERRAIN_LEVELS));
        levels = u32(asked);
    }
    // Patches of two levels meet without cracks on square terrains only.
    if (levels > 1 && t.size[0] != t.size[1])
        f.fail(o.get("size").is_nil() ? o : o.get("size"),
               owner + " of " + std::to_string(levels) + " levels is not square (its size's x and y differ)");
    t.record.patch_nodes.resize(1);
    add_patches(t, 0, 0, 0, t.size[0], t.size[1], levels);
    return t;
}

ShapeRecord terrain_height_field(const TerrainSource &t) {
    // The physics layer's fields run rows along x, columns along z and heights along y: turned a
    // quarter about x, columns run along -y from the map's top row, heights up.
    const u32 rows = t.height_map.width, columns = t.height_map.height;
    ShapeRecord s;
    s.type = SHAPE_HEIGHT_FIELD;
    s.shape_template = IdString32("default").id();
    s.material_template = IdString32("default").id();
    const float pose[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -t.size[0] / 2, t.size[1] / 2, 0, 1};
    memcpy(s.local_pose, pose, sizeof pose);
    // Each sample: the height (16 bits), then two material indices.
    s.cooked.resize(size_t(rows) * columns * 4, 0);
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c)
            s.cooked[4 * (size_t(r) * columns + c)] = t.height_map.rgba[4 * (size_t(c) * rows + r)];
    s.geometry = {rows, columns, float_bits(t.size[2] / 255), float_bits(t.size[0] / float(rows - 1)),
                  float_bits(t.size[1] / float(columns - 1))};
    return s;
}

} // namespace game_data
