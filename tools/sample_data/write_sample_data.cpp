// Writes the sample game as loose compiled data, the form the engine reads beside its executable:
// settings.ini, the index "exploded_database.db" and one file per resource under data/. Every .lua
// file below the samples folder becomes a "lua" resource named by its relative path without the
// extension ("scripts/boot"), and the package "boot" lists them all.
//
//   write_sample_data <samples folder> <output folder>

#include "foundation/utility/id_string.h"
#include "support/exploded_database_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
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

std::vector<Resource> scripts_below(const fs::path &samples) {
    std::vector<Resource> scripts;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(samples)) {
        if (!e.is_regular_file() || e.path().extension() != ".lua") continue;
        fs::path name = fs::relative(e.path(), samples);
        name.replace_extension();
        scripts.push_back({"lua", name.generic_string(), lua_resource(read_file(e.path()))});
    }
    // The directory order is the file system's: sort, so that the output does not depend on it.
    std::sort(scripts.begin(), scripts.end(),
              [](const Resource &a, const Resource &b) { return a.name < b.name; });
    return scripts;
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

    std::vector<Resource> resources = scripts_below(samples);
    resources.push_back({"package", BOOT_PACKAGE, package_resource(resources)});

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
    printf("write_sample_data: %zu resources in package \"%s\" written to %s\n", resources.size() - 1,
           BOOT_PACKAGE, output.c_str());
    return 0;
}
