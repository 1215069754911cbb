#pragma once

#include "foundation/os/file.h"

// Opening files with the engine's share modes. Readers share the file with readers; a writer
// shares it with nobody. Both are advisory locks (flock) held by the open file, so they keep the
// engine's own threads and processes apart but do not stop other programs.
namespace tarrowen::os {

// For reading, with the sequential-scan hint. A directory is refused (EISDIR).
FileHandle open_file_for_input(const char *path, u32 &error);
// For writing, created when missing. Without `append` the file is emptied once it is ours;
// with it the contents stay and the file pointer is left at the start.
FileHandle open_file_for_output(const char *path, bool append, u32 &error);

// What a failed open's error means.
bool is_sharing_violation(u32 error); // someone holds the file in a mode that excludes ours
bool is_file_not_found(u32 error);    // the file, or a directory on its path, is missing

} // namespace tarrowen::os
