#pragma once

// Packages written as loose data beside a test executable ("bin"), for applications that boot
// from them, and a call run on an application's render thread.
#include "application/rendering/render_interface.h"
#include "engine/renderer/render_config_text.h"
#include "game_data/exploded_database_writer.h"
#include "support/test_file_system.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarrowen::test {
using namespace game_data;

// A compiled resource of a package.
struct Resource {
    const char *type, *name;
    std::string bytes;
};

// A package and the compiled resources it lists.
struct Package {
    const char *name;
    std::vector<Resource> resources;
};

// The packages and every resource they list, with the index that names them.
inline void write_packages(const TempDirectory &folder, const std::vector<Package> &packages) {
    ExplodedDatabaseFixture index;
    std::vector<Resource> files;
    for (const Package &p : packages) {
        std::string listing = u32_bytes(u32(p.resources.size()));
        for (const Resource &r : p.resources)
            listing += u64_bytes(IdString64(r.type).id()) + u64_bytes(IdString64(r.name).id());
        listing += '\0';
        files.insert(files.end(), p.resources.begin(), p.resources.end());
        files.push_back({"package", p.name, listing});
    }
    u64 file_id = 0x100;
    for (const Resource &r : files) {
        index.entries.push_back({IdString64(r.type).id(), IdString64(r.name).id(), 0, ++file_id, 0});
        const std::string path = "bin/" + ExplodedDatabaseFixture::data_path(file_id);
        mkdir(folder.file("bin/data").c_str(), 0755);
        mkdir(folder.file(path.substr(0, path.rfind('/'))).c_str(), 0755);
        folder.write(path, r.bytes);
    }
    index.sort();
    folder.write("bin/exploded_database.db", index.file());
}

inline std::string text(const std::vector<u8> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::string config_bytes(const std::string &text) {
    const ConfigText config(text);
    return std::string(reinterpret_cast<const char *>(config.words.data()), config.words.size() * 4);
}

// Runs the function on the render thread and waits for it.
template <typename F> void on_render_thread(RenderInterface &ri, F &function) {
    struct Call {
        F *function;
        void *unused;
    } call = {&function, nullptr};
    static_assert(sizeof(Call) == 16);
    ri.run_on_render_thread([](void *data) { (*static_cast<Call *>(data)->function)(); }, &call);
    ri.wait_for_fence(ri.create_fence(), false, false);
}

} // namespace tarrowen::test
