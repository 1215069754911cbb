#pragma once

#include "foundation/os/file.h"

#include <cerrno>

// Opening files with the engine's share modes. Readers share the file with readers; a writer
// shares it with nobody. Both are advisory locks (flock) held by the open file, so they keep the
// engine's own threads and processes apart but do not stop other programs.
namespace tarrowen::os {

// The error of an input open of something that is not a regular file or a directory (a FIFO, a
// socket, a device): its reads could block or never end.
enum : u32 { NOT_REGULAR_FILE = ENODEV };

// For reading, with the sequential-scan hint. A directory is refused (EISDIR), and so is every
// other kind of file that is not a regular one (NOT_REGULAR_FILE), without waiting for a writer.
FileHandle open_file_for_input(const char *path, u32 &error);
// For writing, created when missing. Without `append` the file is emptied once it is ours;
// with it the contents stay and the file pointer is left at the start.
FileHandle open_file_for_output(const char *path, bool append, u32 &error);

// What a failed open's error means.
bool is_sharing_violation(u32 error); // someone holds the file in a mode that excludes ours
bool is_file_not_found(u32 error);
bool is_not_regular_file(u32 error); // the file, or a directory on its path, is missing

} // namespace tarrowen::os
