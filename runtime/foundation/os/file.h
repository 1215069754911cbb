#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// An open file of the system: a descriptor on this platform.
using FileHandle = int;
enum : int { INVALID_FILE_HANDLE = -1 };

// Reads up to `size` bytes at an absolute offset without moving the file pointer, so that several
// readers of one handle cannot disturb each other. Returns the bytes read: fewer than `size` only at
// the end of the file or on an error (errno then tells which).
u32 read_file(FileHandle file, u64 offset, void *destination, u32 size);

// Writes at the file pointer and moves it. Returns the bytes written: fewer than `size` only on an
// error, whose errno is left for the caller (ENOSPC when the device took nothing).
u32 write_file(FileHandle file, const void *source, u32 size);

// The file pointer, for the stream forms that continue where the opener left it. 0 on error.
u64 file_pointer(FileHandle file);
bool set_file_pointer(FileHandle file, u64 offset);

// The size of the open file; false when the system cannot tell.
bool file_size(FileHandle file, u64 &size);

bool close_file(FileHandle file);

} // namespace tarrowen::os
