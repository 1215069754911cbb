#pragma once

#include <cstdlib>
#include <filesystem>

namespace navtest {

// Copies the files a test wrote below a folder into the folder an environment variable names, when
// it is set: how the fuzz targets' seed corpora are made from real files.
inline void CopySeedFiles(const std::filesystem::path &from, const char *variable) {
    const char *to = std::getenv(variable);
    if (!to) return;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(from))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), std::filesystem::path(to) / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
}

} // namespace navtest
