#pragma once

#include "foundation/network/file_system.h"

// The file operations of `FileClient` on full paths. Only `FileClient` calls them, apart from
// `temp_directory`. Query failures come back as results; nothing here logs.
namespace tarrowen::disk {

// A drive ("C:" or "C:/.") counts as an existing directory without asking the system.
bool exists(const char *path);
FileResult<bool> is_directory(const char *path);
FileResult<u64> last_modified_time(const char *path);
FileResult<u64> size(const char *path);

// Both retry for about 2 seconds while another open holds the file in a mode that excludes
// ours; output also retries a missing directory on the path, which another thread may be making.
DiskFileResult open_input(const char *path);
DiskFileResult open_output(const char *path, bool append, bool exclusive);

// Failures are ignored.
void make_file(const char *path);
void make_directory(const char *path);
void remove_file(const char *path);
void remove_directory(const char *path);
// Every missing directory of the path.
void make_tree(const char *path);

// Fails when the target exists. Null on success.
const char *rename(const char *from, const char *to);

// Appends the directory's items in the system's order, skipping names that begin with '.'.
// Nothing when the directory is missing or the path names a file.
void list_directory(const char *path, Array<FileSystem::Entry> &out);

// The system's temporary directory, ending with a separator.
void temp_directory(DynamicString &out);

} // namespace tarrowen::disk
