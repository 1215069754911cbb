#pragma once

#include "application/plugin/plugin_manager.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarrowen::test {

namespace fs = std::filesystem;

// A built test plug-in: "client", "server", "compiler", "null_record" or "no_export".
inline fs::path test_plugin(const std::string &variant) {
    return fs::path(ULM_TEST_PLUGIN_DIR) / ("test_plugin_" + variant + ".so");
}

// True while a file of that path is mapped into the process, that is, while a library is loaded
// from it.
inline bool is_mapped(const fs::path &path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= path.string().size() && line.ends_with(path.string())) return true;
    return false;
}

// Each test gets an empty temporary folder and a log capture; the host is emptied afterwards.
class PluginHostTest : public WithGlobalAllocators {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plugin_host_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        PluginManager::unload_plugins();
        PluginManager::shutdown_resources();
        PluginManager::state = {};
        fs::remove_all(folder);
    }

    fs::path add(const std::string &variant, const fs::path &to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(test_plugin(variant), to, fs::copy_options::overwrite_existing);
        return to;
    }
    void load(bool dedicated_server = false, const fs::path &engine_folder = "/nonexistent") {
        PluginManager::load_plugins(nullptr, nullptr, dedicated_server, folder.c_str(),
                                    engine_folder.c_str());
    }

    // The captured lines without their time stamps.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::string all = log.text();
        size_t at = 0;
        for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(without_time_stamp(all.substr(at, end - at)));
        return out;
    }
    // Lines that begin with `prefix`.
    std::vector<std::string> lines_starting(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const std::string &l : lines())
            if (l.starts_with(prefix)) out.push_back(l);
        return out;
    }

    fs::path folder;
    LogCapture log;
};

} // namespace tarrowen::test
