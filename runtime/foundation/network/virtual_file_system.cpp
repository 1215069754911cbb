/*
 * Forwards each file system call to a single client member and hands back what the client returns.
 * No path is checked or changed on the way, no result is cached, and no lock is taken here. What
 * happens on a missing path, a failed operation or simultaneous calls is therefore decided by the
 * client alone.
 */
#include "foundation/network/virtual_file_system.h"

#include "foundation/memory/memory_globals.h"

namespace tarrowen {

// The default allocator is fetched during construction, so the memory globals have to be ready
// before an object of this class is created.
VirtualFileSystem::VirtualFileSystem()
    : allocator("VirtualFileSystem", memory_globals::default_allocator()), client("") {}

// The client goes first, then the allocator.
VirtualFileSystem::~VirtualFileSystem() {}

bool VirtualFileSystem::exists(const char *path) {
    return client.exists(path);
}
void VirtualFileSystem::entries(const char *path, Array<Entry> &out) {
    client.entries(path, out);
}
void VirtualFileSystem::path_entries(const char *path, Array<Entry> &out) {
    client.path_entries(path, out);
}
FileResult<u64> VirtualFileSystem::last_modified_time(const char *path) {
    return client.last_modified_time(path);
}
FileResult<bool> VirtualFileSystem::is_directory(const char *path) {
    return client.is_directory(path);
}
FileResult<u64> VirtualFileSystem::size(const char *path) {
    return client.size(path);
}
InputBufferResult VirtualFileSystem::open_input(const char *path, Allocator &a, bool read_ahead) {
    return client.open_input(path, a, read_ahead);
}
// Calls the client's own form without `read_ahead` instead of picking a value for the flag, so the
// default stays in one place.
InputBufferResult VirtualFileSystem::open_input(const char *path, Allocator &a) {
    return client.open_input(path, a);
}
DiskFileResult VirtualFileSystem::open_input(const char *path) {
    return client.open_input(path);
}
void VirtualFileSystem::make_file(const char *path) {
    client.make_file(path);
}
void VirtualFileSystem::make_directory(const char *path) {
    client.make_directory(path);
}
void VirtualFileSystem::make_tree(const char *path) {
    client.make_tree(path);
}
void VirtualFileSystem::remove_file(const char *path) {
    client.remove_file(path);
}
void VirtualFileSystem::remove_directory(const char *path) {
    client.remove_directory(path);
}
// The pointer is passed on without copying the text, so how long it stays valid is up to the
// client.
const char *VirtualFileSystem::rename(const char *from, const char *to) {
    return client.rename(from, to);
}
OutputBufferResult VirtualFileSystem::open_output(const char *path, Allocator &a, bool append,
                                                  bool exclusive) {
    return client.open_output(path, a, append, exclusive);
}
DiskFileResult VirtualFileSystem::open_output(const char *path) {
    return client.open_output(path);
}
// The allocator is a pointer here, unlike in the open calls, and reaches the client unchanged even
// when null.
DynamicString VirtualFileSystem::full_path(const char *path, Allocator *a) {
    return client.full_path(path, a);
}

} // namespace tarrowen
