// Writes the sample game as loose compiled data, the form the engine reads beside its executable:
// settings.ini, the index "exploded_database.db" and one file per resource under data/. Every .lua
// file below the samples folder becomes a "lua" resource named by its relative path without the
// extension ("scripts/boot"); every .box file a "unit" resource named the same way, of one root
// node "root" holding one box actor "box" (the file reads "<half x> <half y> <half z> <actor
// template>", "dynamic" or "static"); the "physics_properties" resource "global" holds those
// templates, the shape template and material "default" and the collision filter "default" that
// sees every shape. The package "boot" lists them all; the empty package "render" is there for a
// render configuration, which loads before the physics system exists and so must hold no units.
//
//   write_sample_data <samples folder> <output folder>

#include "foundation/utility/id_string.h"
#include "support/exploded_database_writer.h"
#include "support/physics_properties_writer.h"
#include "support/unit_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarrowen::IdString32;
using tarrowen::IdString64;
using tarrowen::test::ExplodedDatabaseFixture;
using tarrowen::test::u32_bytes;
using tarrowen::test::u64_bytes;

const char *const BOOT_PACKAGE = "boot";

struct Resource {
    std::string type, name, bytes;
};

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const fs::path &path, const std::string &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// A compiled script: the chunk's size, two words the engine skips, the chunk.
std::string lua_resource(const std::string &chunk) {
    return u32_bytes(uint32_t(chunk.size())) + u32_bytes(0) + u32_bytes(0) + chunk;
}

// A compiled package: the (type, name) ids of its resources and format 0.
std::string package_resource(const std::vector<Resource> &resources) {
    std::string bytes = u32_bytes(uint32_t(resources.size()));
    for (const Resource &r : resources)
        bytes += u64_bytes(IdString64(r.type.c_str()).id()) + u64_bytes(IdString64(r.name.c_str()).id());
    return bytes + '\0';
}

std::string bytes_of(const std::vector<uint8_t> &data) {
    return std::string(data.begin(), data.end());
}

uint32_t id32(const char *name) {
    return IdString32(name).id();
}

// The templates that box units and scripts name.
std::string physics_properties_resource() {
    namespace w = physics_properties_writer;
    const uint64_t every_group = 0x3FFFFFFFFFFFFFFFull;
    w::Properties p;
    p.materials = {{id32("default"), 0.5f, 0.5f, 0.0f, 1000.0f, 0, 0}};
    p.shapes = {{id32("default"), 0, 1, every_group}};
    p.actors = {{id32("dynamic"), 1, 1.0f, 0.1f, {0, 0, 0}, 0.01f, 0.05f},
                {id32("static"), 0, 0.0f, 0.1f, {0, 0, 0}, 0.0f, 0.0f}};
    p.filters = {{id32("default"), every_group, every_group}};
    // Each table is looked up by binary search.
    std::sort(p.actors.begin(), p.actors.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return bytes_of(w::write(p));
}

// A unit of one root node holding one box actor, from "<half x> <half y> <half z> <template>";
// empty when the text does not read so.
std::string box_unit_resource(const std::string &text) {
    std::istringstream in(text);
    float half[3];
    std::string actor;
    if (!(in >> half[0] >> half[1] >> half[2] >> actor) || (actor != "dynamic" && actor != "static"))
        return {};
    tarrowen::test::Bytes graph;
    const float local[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    graph.u32s({1}).raw(local, sizeof local).raw(world, sizeof world).u16s({0, 0}).u32s({id32("root")});
    tarrowen::test::UnitWriter unit;
    unit.graph = graph.data;
    unit.actors = {tarrowen::test::box_actor(id32("box"), id32("root"), half, id32(actor.c_str()),
                                             id32("default"), id32("default"))};
    return bytes_of(unit.write());
}

// The scripts and box units below the folder; a box file that does not read is refused by name.
bool resources_below(const fs::path &samples, std::vector<Resource> &out) {
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(samples)) {
        if (!e.is_regular_file()) continue;
        const fs::path extension = e.path().extension();
        if (extension != ".lua" && extension != ".box") continue;
        fs::path name = fs::relative(e.path(), samples);
        name.replace_extension();
        if (extension == ".lua") {
            out.push_back({"lua", name.generic_string(), lua_resource(read_file(e.path()))});
            continue;
        }
        const std::string unit = box_unit_resource(read_file(e.path()));
        if (unit.empty()) {
            fprintf(stderr, "write_sample_data: %s does not read as a box unit\n", e.path().c_str());
            return false;
        }
        out.push_back({"unit", name.generic_string(), unit});
    }
    // The directory order is the file system's: sort, so that the output does not depend on it.
    std::sort(out.begin(), out.end(), [](const Resource &a, const Resource &b) {
        return a.type != b.type ? a.type < b.type : a.name < b.name;
    });
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <samples folder> <output folder>\n", argv[0]);
        return 2;
    }
    const fs::path samples = argv[1], output = argv[2];
    if (!fs::exists(samples / "settings.ini")) {
        fprintf(stderr, "write_sample_data: no settings.ini in %s\n", samples.c_str());
        return 1;
    }

    std::vector<Resource> resources;
    if (!resources_below(samples, resources)) return 1;
    resources.push_back({"physics_properties", "global", physics_properties_resource()});
    resources.push_back({"package", BOOT_PACKAGE, package_resource(resources)});
    resources.push_back({"package", "render", package_resource({})});

    ExplodedDatabaseFixture index;
    bool written = write_file(output / "settings.ini", read_file(samples / "settings.ini"));
    for (const Resource &r : resources) {
        const uint64_t file_id = IdString64((r.name + "." + r.type).c_str()).id();
        index.entries.push_back(
            {IdString64(r.type.c_str()).id(), IdString64(r.name.c_str()).id(), 0, file_id, 0});
        written = written && write_file(output / ExplodedDatabaseFixture::data_path(file_id), r.bytes);
    }
    index.sort();
    written = written && write_file(output / "exploded_database.db", index.file());
    if (!written) {
        fprintf(stderr, "write_sample_data: could not write to %s\n", output.c_str());
        return 1;
    }
    printf("write_sample_data: %zu resources in package \"%s\" written to %s\n", resources.size() - 2,
           BOOT_PACKAGE, output.c_str());
    return 0;
}
