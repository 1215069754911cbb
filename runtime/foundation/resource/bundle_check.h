#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class FileSystem;

// Checks a bundle file the way `Bundle` and its decompressing stream read it, without ending the
// process: every check they make as a fatal error is an answer here. Downloaded bundles (workshop
// mods) pass it before the reader sees them. One pass over the file; every segment is decoded.
//
// True when the bundle reads; otherwise false with what is wrong in `problem` (cut to `size`).
bool check_bundle(FileSystem &file_system, const char *path, Allocator &allocator, char *problem, u32 size);

} // namespace tarrowen
