// A material set from a .material_set source, the "material" resource a GUI made with
// World.create_screen_gui(world, "material", "<set>") draws its named materials from:
//   slots = [{ name = "panel" material = "materials/panel" }]
// Each slot is a copy of one of the game's single materials (its shader, textures and variables),
// drawn by the name of the slot: Gui.bitmap(gui, "panel", ...). The compiled set: the material
// header of kind 0, then the slot count and each slot (its 32-bit name id, then the material's
// template) sorted by name id.

#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/material_writer.h"

#include <algorithm>
#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

// The header words of a compiled material: its kind (1 a single material) and where its data lies.
const u32 SET_KIND_AT = 4, SET_DATA_OFFSET_AT = 8, SET_DATA_SIZE_AT = 12, SET_TEMPLATE_NAME_AT = 4;

u32 material_word(const std::string &bytes, size_t at) {
    u32 v = 0;
    if (at + 4 <= bytes.size()) memcpy(&v, bytes.data() + at, 4);
    return v;
}

} // namespace

std::string compile_material_set(const SourceFile &f, const std::map<std::string, std::string> &materials) {
    const ConfigValue &root = f.root();
    f.only(root, "the material set", {"slots"});
    const ConfigValue &slots = f.list(root, "slots", "the material set");
    if (slots.size() == 0)
        f.fail(SourceFile::place(root, "slots"),
               "the material set has no `slots` (expected slots = [{ name = \"<slot>\" material = "
               "\"<material>\" }])");
    struct Slot {
        u32 id;
        std::string name;
        std::string stream;
    };
    std::vector<Slot> out;
    for (u32 i = 0; i < slots.size(); ++i) {
        const ConfigValue &s = slots.element(i);
        const std::string owner = "slot " + std::to_string(i) + " of the material set";
        f.only(s, owner, {"name", "material"});
        const std::string name = f.text(s, "name", owner, "\"<slot name>\"");
        const std::string material = f.text(s, "material", "slot " + quoted(name), "\"<material>\"");
        const auto found = materials.find(material);
        if (found == materials.end() || material_word(found->second, SET_KIND_AT) != 1)
            f.fail(s.get("material"), "slot " + quoted(name) + " names material " + quoted(material) +
                                          ", which the game does not hold as a .material file");
        const std::string &bytes = found->second;
        const u32 data_at = material_word(bytes, SET_DATA_OFFSET_AT),
                  data_size = material_word(bytes, SET_DATA_SIZE_AT);
        std::string stream = bytes.substr(data_at, data_size);
        // The set holds no shaders of its own: a slot draws with the shaders the material embeds,
        // which go by the material's name.
        const u64 shader_name = IdString64(material.c_str()).id();
        memcpy(&stream[SET_TEMPLATE_NAME_AT], &shader_name, 8);
        const u32 id = IdString32(name.c_str()).id();
        for (const Slot &o : out)
            if (o.id == id)
                f.fail(s.get("name"), o.name == name ? "the material set has two slots " + quoted(name)
                                                     : "slots " + quoted(o.name) + " and " + quoted(name) +
                                                           " hash to one id (rename one of them)");
        out.push_back({id, name, std::move(stream)});
    }
    std::sort(out.begin(), out.end(), [](const Slot &a, const Slot &b) { return a.id < b.id; });
    MaterialWriter w;
    w.kind = material_resource::KIND_SET;
    const u32 count = u32(out.size());
    w.set_stream.resize(4);
    memcpy(w.set_stream.data(), &count, 4);
    for (const Slot &s : out) {
        const u8 *id = reinterpret_cast<const u8 *>(&s.id);
        w.set_stream.insert(w.set_stream.end(), id, id + 4);
        w.set_stream.insert(w.set_stream.end(), s.stream.begin(), s.stream.end());
    }
    const std::vector<u8> bytes = w.write();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data
