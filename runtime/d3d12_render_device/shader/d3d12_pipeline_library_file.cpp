/*
 * Carries the driver's pipeline library from one run to the next through a file made of a header
 * and the serialized image. Loading fills the cache's image and path and creates the library from
 * them; saving serializes that library back to the remembered path. A file that cannot be used
 * only costs the stored pipelines, since an empty image still leads to a library being requested.
 */
#include "d3d12_render_device/shader/d3d12_pipeline_library_file.h"

#include "d3d12/pipeline_library.h"
#include "d3d12_render_device/device/d3d12_driver_call.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

// The image of the file, empty when the file is missing or its header does not hold.
void read_image(FILE *f, Array<u8> &image) {
    PipelineLibraryHeader h;
    if (fseek(f, 0, SEEK_END) != 0) return;
    const long length = ftell(f);
    if (length < 0 || fseek(f, 0, SEEK_SET) != 0) return;
    // The caller has cleared the image, so returning here leaves it empty.
    if (fread(&h, sizeof h, 1, f) != 1 || !valid_pipeline_library_header(h, u64(length))) return;
    image.resize(u32(h.size));
    // A short read drops the whole image rather than keep part of it. Size 0 skips the read,
    // because fread would then return 0 and look like a failure.
    if (h.size && fread(image.data(), size_t(h.size), 1, f) != 1) image.clear();
}

} // namespace

bool valid_pipeline_library_header(const PipelineLibraryHeader &h, u64 file_size) {
    // The length test must precede the subtraction, which would wrap for a file under 24 bytes. A
    // file of 1024 bytes may announce at most 1000; the last test keeps the size within the u32
    // that read_image casts it to.
    return h.version == PipelineLibraryHeader::VERSION && h.magic == PipelineLibraryHeader::MAGIC &&
           file_size >= PipelineLibraryHeader::SIZE && h.size <= file_size - PipelineLibraryHeader::SIZE &&
           h.size <= 0xFFFFFFFFu;
}

void load_pipeline_library(d3d12_resource_context &c, const char *path) {
    D3D12DriverCall driver_call; // releasing a library releases its pipelines
    d3d12_pipeline_cache &cache = *c.pipelines;
    cache.image.clear();
    cache.path.clear();
    if (path && path[0]) {
        const u32 n = u32(strlen(path));
        // Stored with its terminator and before the file is opened, so a missing file can still be
        // created by the save.
        cache.path.resize(n + 1);
        memcpy(cache.path.data(), path, n + 1);
        if (FILE *f = fopen(path, "rb")) {
            read_image(f, cache.image);
            fclose(f);
        }
    }
    if (cache.library) d3d12::destroy_pipeline_library(cache.library);
    cache.library = nullptr;
    // An image of another build or driver is refused: start empty rather than without a library.
    if (FAILED(d3d12::create_pipeline_library(*c.allocator, cache.image.data(), cache.image.size(),
                                              &cache.library)))
        d3d12::create_pipeline_library(*c.allocator, nullptr, 0, &cache.library);
}

void save_pipeline_library(d3d12_resource_context &c) {
    d3d12_pipeline_cache &cache = *c.pipelines;
    if (!cache.library || cache.path.size() == 0) return;
    const u64 size = cache.library->GetSerializedSize();
    void *image = c.allocator->allocate(size ? size : 4, 4).pointer;
    // Serialized before the file is opened for writing, which empties it: a failed serialization
    // leaves the old file as it was.
    if (SUCCEEDED(cache.library->Serialize(image, size))) {
        if (FILE *f = fopen(cache.path.data(), "wb")) {
            const PipelineLibraryHeader h = {PipelineLibraryHeader::VERSION, 0, u64(u32(size)),
                                             PipelineLibraryHeader::MAGIC, 0};
            fwrite(&h, sizeof h, 1, f);
            if (size) fwrite(image, size_t(size), 1, f);
            fclose(f);
        }
    }
    c.allocator->deallocate(image);
}

} // namespace tarrowen
