#pragma once

#include "foundation/os/file.h"

// Replacing a file without a moment in which neither the old nor the new one is whole.
namespace tarrowen::os {

// Has the system write the file's data through to the device. False on failure (errno tells).
bool sync_file(FileHandle file);

// Has the system write a folder's entries (files made, renamed or removed in it) through to the
// device. False on failure (errno tells).
bool sync_directory(const char *path);

// Moves `from` onto `to` in one step, replacing a file that is there. Returns 0 or the error.
u32 replace_file(const char *from, const char *to);

// Gives `to` the contents of `from` while `from` stays: a second name for the same file where the
// file system allows it, else a copy written through to the device. `to` must not exist.
// Returns 0 or the error.
u32 keep_file_as(const char *from, const char *to);

// A write past the process's file size limit then fails with EFBIG instead of ending the process.
void ignore_file_size_signal();

} // namespace tarrowen::os
