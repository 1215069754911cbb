#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra::Os {

// False when the path cannot be read; the outputs are then untouched.
bool GetFileTimesAndSize(const char *path, i64 &modifyTime, i64 &accessTime, i64 &size);

enum PathType : u32 { PathType_None = 0, PathType_File = 1, PathType_Directory = 2 };
// What the path names; None when it cannot be read or is neither a file nor a folder.
PathType GetPathType(const char *path);

// One folder, created with every permission the process mask allows.
bool MakeDirectory(const char *path);
// An empty folder.
bool RemoveDirectory(const char *path);
bool RemoveFile(const char *path);
// The process's working folder, NUL-terminated, into the buffer; false when it does not fit or
// cannot be read.
bool GetCurrentDirectory(char *buffer, u32 size);

// Calls visit for each entry of the folder ("." and ".." included, as the system lists them).
// False when the folder cannot be opened or the listing fails before its end.
using DirectoryVisitor = void (*)(const char *name, bool isDirectory, void *context);
bool ListDirectory(const char *folder, DirectoryVisitor visit, void *context);

} // namespace Ostra::Os
