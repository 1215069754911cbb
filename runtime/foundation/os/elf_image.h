#pragma once

#include "foundation/types.h"

// The loader maps a shared library's segments straight from its file; a segment that reaches past
// the end of a cut-off file becomes a bus error at the first touch, inside the loader. A file is
// checked against its own ELF headers before it is handed over.
namespace tarrowen::os {

// The bytes at the start of a file that the check reads; the program headers must lie within them.
enum : u32 { ELF_HEAD_SIZE = 8192 };

// Null when `head` (the first `head_size` bytes of a file of `file_size` bytes) is a 64-bit
// little-endian ELF image for this machine whose program headers and segments all lie inside the
// file; else why not.
const char *elf_image_problem(const u8 *head, u64 head_size, u64 file_size);

// The same for the file at `path`; also fails when it cannot be read or is not a regular file.
const char *elf_file_problem(const char *path);

} // namespace tarrowen::os
