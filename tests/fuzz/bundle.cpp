// Reads arbitrary bytes as a bundle file the way the loader does: the table of contents, then each
// listed resource in table order, preferring the bundle's properties in reverse order, and every
// chosen variant read through. Invalid data must end in a fatal error (the exit hook turns it into
// an exception here), never in a hang, an out-of-bounds access, or an allocation the data cannot
// back.
#include "foundation/resource/bundle.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/network/file_system.h"
#include "foundation/os/process.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstdlib>
#include <set>

using namespace tarrowen;

namespace {

// One file, "b", held in memory.
class MemoryFileSystem : public FileSystem {
public:
    MemoryFileSystem(const u8 *data, u32 size) : data(data), bytes(size) {}

    bool exists(const char *path) override { return is_bundle(path); }
    void entries(const char *, Array<Entry> &) override {}
    void path_entries(const char *, Array<Entry> &) override {}
    FileResult<u64> last_modified_time(const char *) override { return {0, "not supported"}; }
    FileResult<bool> is_directory(const char *) override { return {false, nullptr}; }
    FileResult<u64> size(const char *path) override {
        return is_bundle(path) ? FileResult<u64>{bytes, nullptr} : FileResult<u64>{0, "missing"};
    }
    InputBufferResult open_input(const char *path, Allocator &a, bool) override {
        if (!is_bundle(path)) return {{}, "missing"};
        return {make_shared<MemoryInputBuffer>(a, data, bytes), nullptr};
    }
    InputBufferResult open_input(const char *path, Allocator &a) override {
        return open_input(path, a, false);
    }
    DiskFileResult open_input(const char *) override { return {no_disk_file(), "not supported"}; }
    void make_file(const char *) override {}
    void make_directory(const char *) override {}
    void make_tree(const char *) override {}
    void remove_file(const char *) override {}
    void remove_directory(const char *) override {}
    const char *rename(const char *, const char *) override { return "not supported"; }
    OutputBufferResult open_output(const char *, Allocator &, bool, bool) override {
        return {{}, "not supported"};
    }
    DiskFileResult open_output(const char *) override { return {no_disk_file(), "not supported"}; }
    DynamicString full_path(const char *path, Allocator *a) override { return DynamicString(*a, path); }

    static bool is_bundle(const char *path) { return path[0] == 'b' && path[1] == 0; }

    const u8 *data;
    u32 bytes;
};

void run(Bundle &bundle, Allocator &a) {
    Array<ResourceId> resources(a), common_packages(a);
    HashSet<ResourceId, ResourceIdHash> withheld(a);
    bundle.read_contents(resources, common_packages, withheld);

    PropertyPreferences preferences = {};
    for (u32 i = bundle.properties.size(); i-- > 0 && preferences.count < PropertyPreferences::MAX_IDS;)
        preferences.ids[preferences.count++] = bundle.properties[i];
    bundle.set_property_preferences(preferences);

    static u8 sink[4096];
    for (u32 i = 0; i < resources.size() && i < 4096; ++i) {
        BundleResource r = bundle.find_resource(resources[i].type, resources[i].name);
        while (r.archive.remaining() > 0) {
            const u32 n = r.archive.remaining() < sizeof sink ? u32(r.archive.remaining()) : u32(sizeof sink);
            r.archive.read(sink, n);
        }
    }
    bundle.close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    os::set_message_box_hook([](const char *, const char *, u32) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(64u << 20);
    MemoryFileSystem fs(data, u32(size));
    bool fatal = false;
    {
        Bundle bundle(&fs, "b", "s", 1, a);
        try {
            run(bundle, a);
        } catch (const test::FatalError &) {
            error_handler::reset_for_tests();
            fatal = true;
        }
    }
    if (!fatal && a.live != 0) __builtin_trap();
    a.free_all();
    return 0;
}
