#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"

namespace tarrowen::d3d12 {

// A pipeline library kept in memory, with the methods the device calls on a Direct3D 12 pipeline
// library. vkd3d has no ID3D12Device1 and no driver blobs (GetCachedBlob is E_NOTIMPL), so a
// library remembers the pipelines stored under each name in this run only: its serialized image
// holds just the names, and the pipelines of an earlier run are compiled again.
class PipelineLibrary {
public:
    explicit PipelineLibrary(Allocator &a);
    ~PipelineLibrary();

    // The stored pipeline gains a reference, dropped when the library goes. A name stored before
    // (in this run) is E_INVALIDARG, as is a null name or pipeline.
    HRESULT StorePipeline(const WCHAR *name, ID3D12PipelineState *pipeline);
    // The pipeline stored under the name (with a reference for the caller), else E_INVALIDARG. The
    // description is not compared: a name stands for one description.
    HRESULT LoadGraphicsPipeline(const WCHAR *name, const D3D12_GRAPHICS_PIPELINE_STATE_DESC *desc,
                                 REFIID iid, void **pipeline);
    HRESULT LoadComputePipeline(const WCHAR *name, const D3D12_COMPUTE_PIPELINE_STATE_DESC *desc, REFIID iid,
                                void **pipeline);
    // Image: u32 name count, then per name its u32 unit count and its UTF-16 units.
    SIZE_T GetSerializedSize() const;
    HRESULT Serialize(void *data, SIZE_T size) const;

    // Takes the names of an image; false (nothing taken) when the image is damaged.
    bool read_image(const void *data, size_t size);
    Allocator *allocator_of() const { return allocator; }

private:
    struct Entry {
        u32 first, units;              // in `text`
        ID3D12PipelineState *pipeline; // null for a name read from an image
        u32 next;                      // next entry of the same hash, or NONE
    };
    enum : u32 { NONE = 0xFFFFFFFFu };
    u32 find(const WCHAR *name, u32 units, u64 hash) const;
    HRESULT load(const WCHAR *name, REFIID iid, void **pipeline);
    u32 add(const WCHAR *name, u32 units, u64 hash);

    Allocator *allocator;
    Array<u16> text;
    Array<Entry> entries;
    HashMap<u64, u32, Low32Hash> by_hash; // murmur64 of the name's units -> its first entry
};

// Stands in for ID3D12Device1::CreatePipelineLibrary: a library holding the names of `image`
// (null or empty: none). A damaged image is E_INVALIDARG and makes nothing.
HRESULT create_pipeline_library(Allocator &a, const void *image, size_t size, PipelineLibrary **library);
void destroy_pipeline_library(PipelineLibrary *library);

} // namespace tarrowen::d3d12
