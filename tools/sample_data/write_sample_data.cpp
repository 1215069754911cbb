// Writes the sample game as loose compiled data, the form the engine reads beside its executable:
// settings.ini, the index "exploded_database.db" and one file per resource under data/. Each file
// below the samples folder becomes a resource named by its relative path without the extension
// ("scripts/boot"), its type and bytes chosen by the extension:
//   .lua                  "lua", the script
//   .network_config       "network_config", from the text described below
//   .box                  "unit" of one root node "root" holding one box actor "box", from
//                         "<half x> <half y> <half z> <actor template> [material]": "dynamic" or
//                         "static"; with a material the box is drawn as the mesh "box" too
//   .camera               "unit" holding the camera "camera" (sample_render_data.h)
//   .material             "material", a lit colour drawn in a layer (sample_render_data.h)
//   .shading_environment  "shading_environment", the sun (sample_render_data.h)
//   .render_config        "render_config", compiled from its settings text
//   .shader_library       "shader_library" of shaders that draw nothing, and the
//                         "shader_library_group" of the same name that holds it
//   anything else         a resource of its extension's type holding the file's bytes
//                         ("nav/arena.navdata": type "navdata", name "nav/arena")
// The "physics_properties" resource "global" holds the actor templates, the shape template and
// material "default" and the collision filter "default" that sees every shape. The package "boot"
// lists every resource but the render configurations and shader libraries, which the package
// "render" lists: they load before the physics system exists and so must hold no units. A folder
// below that holds settings of its own (an .ini file) is another game and is left out.
//
//   write_sample_data <samples folder> <output folder> [settings file]
//
// The settings file (settings.ini of the samples folder by default) becomes the game's settings.ini.
//
// A .network_config file lists field types, game objects and RPC messages, one a line ('#' starts
// a comment); a type line may end with "interpolated":
//   type <name> BOOL | STRING | UINT64 | RESOURCE_ID
//   type <name> INT <bits> <min>
//   type <name> QUATERNION <bits>
//   type <name> FLOAT | VECTOR3 <bits> <min> <max>
//   object <name> <field name>:<type name> ...
//   message <name> reliable | unreliable bound | free <argument type names ...>

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "resource_names.h"
#include "sample_render_data.h"
#include "support/exploded_database_writer.h"
#include "support/network_config_writer.h"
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

bool holds_settings(const fs::path &folder) {
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".ini") return true;
    return false;
}

// The compiled configuration of a .network_config text; "" with the problem in `problem`.
std::string network_config_resource(const std::string &text, std::string &problem) {
    using namespace tarrowen;
    test::ConfigLayout layout;
    std::vector<std::string> type_names;
    auto type_index = [&](const std::string &name) {
        const auto at = std::find(type_names.begin(), type_names.end(), name);
        return at == type_names.end() ? ~0u : uint32_t(at - type_names.begin());
    };
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string kind, name, a, b;
        if (!(words >> kind)) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!(words >> name)) return problem = where + "a name is missing", "";
        if (kind == "type") {
            std::string code;
            words >> code;
            unsigned bits = 0;
            float min = 0, max = 0;
            test::TypeRecord t;
            if (code == "BOOL") {
                t = test::bool_type();
            } else if (code == "STRING" || code == "UINT64" || code == "RESOURCE_ID") {
                t = test::plain_type(code == "STRING" ? STRING : code == "UINT64" ? UINT64 : RESOURCE_ID);
            } else if (code == "INT" && (words >> bits >> min)) {
                t = test::int_type(int32_t(min), uint8_t(bits));
            } else if (code == "QUATERNION" && (words >> bits)) {
                t = test::plain_type(QUATERNION, uint8_t(bits));
            } else if ((code == "FLOAT" || code == "VECTOR3") && (words >> bits >> min >> max)) {
                t = test::float_type(code == "FLOAT" ? FLOAT : VECTOR3, min, max, uint8_t(bits));
            } else {
                return problem = where + "unknown type or missing numbers", "";
            }
            std::string flag;
            if (words >> flag) {
                if (flag != "interpolated") return problem = where + "unknown word " + flag, "";
                t.interpolated = 1;
            }
            t.name_id = IdString32(name.c_str()).id();
            layout.types.push_back(t);
            type_names.push_back(name);
        } else if (kind == "object") {
            test::ObjectRecord o;
            o.name_id = IdString32(name.c_str()).id();
            for (std::string field; words >> field;) {
                const size_t colon = field.find(':');
                const uint32_t type = colon == std::string::npos ? ~0u : type_index(field.substr(colon + 1));
                if (type == ~0u) return problem = where + "expected <field>:<known type>, not " + field, "";
                o.fields.push_back(type);
                o.ids.push_back(IdString32(field.substr(0, colon).c_str()).id());
            }
            layout.objects.push_back(o);
        } else if (kind == "message" && (words >> a >> b)) {
            test::MessageRecord m(name);
            m.name_id = IdString32(name.c_str()).id();
            m.reliable = a == "reliable";
            m.session_bound = b == "bound";
            for (std::string argument; words >> argument;) {
                if (type_index(argument) == ~0u) return problem = where + "unknown type " + argument, "";
                m.arguments.push_back(type_index(argument));
            }
            layout.messages.push_back(m);
        } else {
            return problem = where + "expected a type, an object or a message", "";
        }
    }
    // Objects and messages are found by binary search on their name ids.
    std::sort(layout.objects.begin(), layout.objects.end(),
              [](const test::ObjectRecord &x, const test::ObjectRecord &y) { return x.name_id < y.name_id; });
    std::sort(
        layout.messages.begin(), layout.messages.end(),
        [](const test::MessageRecord &x, const test::MessageRecord &y) { return x.name_id < y.name_id; });
    return test::write_network_config(layout);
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

// A box unit from "<half x> <half y> <half z> <actor template> [material]"; empty when the text
// does not read so.
std::string box_unit_resource(const std::string &text) {
    std::istringstream in(text);
    float half[3];
    std::string actor, material;
    if (!(in >> half[0] >> half[1] >> half[2] >> actor) || (actor != "dynamic" && actor != "static"))
        return {};
    in >> material;
    return sample_data::box_unit_resource(half, actor, material);
}

// The resource of a file whose text a writer reads, by its extension: its type and bytes, or no
// type when the extension is not one of them; empty bytes with the problem when the text is wrong.
Resource text_resource(const std::string &extension, const std::string &name, const std::string &text,
                       std::string &problem) {
    Resource r;
    if (extension == ".box") {
        r = {"unit", name, box_unit_resource(text)};
    } else if (extension == ".camera") {
        r = {"unit", name, sample_data::camera_unit_resource(text)};
    } else if (extension == ".material") {
        r = {"material", name, sample_data::material_resource(name, text)};
    } else if (extension == ".shading_environment") {
        r = {"shading_environment", name, sample_data::shading_environment_resource(text)};
    } else if (extension == ".shader_library") {
        r = {"shader_library", name, sample_data::shader_library_resource(text)};
    } else if (extension == ".render_config") {
        r = {"render_config", name, sample_data::render_config_resource(text, problem)};
    } else if (extension == ".network_config") {
        r = {"network_config", name, network_config_resource(text, problem)};
    } else {
        return {};
    }
    if (r.bytes.empty() && problem.empty())
        problem = "does not read as a " + extension.substr(1) + (r.type == "unit" ? " unit" : " file");
    return r;
}

// The game's resources below the folder, sorted by type and name; false with the problem written.
bool resources_below(const fs::path &samples, std::vector<Resource> &resources,
                     std::vector<Resource> &render) {
    for (auto it = fs::recursive_directory_iterator(samples); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->is_directory() && holds_settings(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path extension = it->path().extension();
        // Settings are no resource, and a file without extension has no type.
        if (!it->is_regular_file() || extension.empty() || extension == ".ini") continue;
        fs::path name = fs::relative(it->path(), samples);
        name.replace_extension();
        if (extension == ".lua") {
            resources.push_back({"lua", name.generic_string(), lua_resource(read_file(it->path()))});
            continue;
        }
        std::string problem;
        const Resource r =
            text_resource(extension.string(), name.generic_string(), read_file(it->path()), problem);
        if (!problem.empty()) {
            fprintf(stderr, "write_sample_data: %s: %s\n", it->path().c_str(), problem.c_str());
            return false;
        }
        // The render configuration and its shaders load before the physics system exists: they
        // have a package of their own.
        std::vector<Resource> &into =
            r.type == "render_config" || r.type == "shader_library" ? render : resources;
        if (r.type == "shader_library")
            into.push_back(
                {"shader_library_group", r.name, sample_data::shader_library_group_resource(r.name)});
        if (!r.type.empty()) {
            into.push_back(r);
        } else {
            into.push_back({extension.string().substr(1), name.generic_string(), read_file(it->path())});
        }
    }
    // The directory order is the file system's: sort, so that the output does not depend on it.
    for (std::vector<Resource> *list : {&resources, &render})
        std::sort(list->begin(), list->end(), [](const Resource &a, const Resource &b) {
            return a.type != b.type ? a.type < b.type : a.name < b.name;
        });
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s <samples folder> <output folder> [settings file]\n", argv[0]);
        return 2;
    }
    const fs::path samples = argv[1], output = argv[2];
    const fs::path settings = argc == 4 ? fs::path(argv[3]) : samples / "settings.ini";
    if (!fs::exists(settings)) {
        fprintf(stderr, "write_sample_data: no settings file %s\n", settings.c_str());
        return 1;
    }

    tarrowen::memory_globals::init();
    std::vector<Resource> resources, render;
    const bool read = resources_below(samples, resources, render);
    tarrowen::memory_globals::shutdown();
    if (!read) return 1;
    resources.push_back({"physics_properties", "global", physics_properties_resource()});
    resources.push_back({"package", BOOT_PACKAGE, package_resource(resources)});
    const size_t game_resources = resources.size() - 1;
    resources.push_back({"package", "render", package_resource(render)});
    resources.insert(resources.end(), render.begin(), render.end());

    ExplodedDatabaseFixture index;
    bool written = write_file(output / "settings.ini", read_file(settings));
    for (const Resource &r : resources) {
        const uint64_t file_id = IdString64((r.name + "." + r.type).c_str()).id();
        index.entries.push_back(
            {IdString64(r.type.c_str()).id(), IdString64(r.name.c_str()).id(), 0, file_id, 0});
        written = written && write_file(output / ExplodedDatabaseFixture::data_path(file_id), r.bytes);
    }
    index.sort();
    written = written && write_file(output / "exploded_database.db", index.file());
    std::vector<std::string> names;
    for (const Resource &r : resources)
        names.insert(names.end(),
                     {r.type, r.name, "lit:" + r.name}); // a material's shader is "lit:" + its name
    written = written &&
              write_file(output / "resource_names.txt", sample_data::resource_names_text(samples, names));
    if (!written) {
        fprintf(stderr, "write_sample_data: could not write to %s\n", output.c_str());
        return 1;
    }
    printf("write_sample_data: %zu resources in package \"%s\" written to %s\n", game_resources, BOOT_PACKAGE,
           output.c_str());
    return 0;
}
