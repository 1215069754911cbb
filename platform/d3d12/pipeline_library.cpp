/*
 * Keeps pipelines by name in three linked stores: one text array with the units of the names end
 * to end, an entry per name pointing into it, and a hash map leading to the entries. Storing and
 * loading both measure and hash the name, then look it up through the same search. Serializing
 * writes the names alone, and reading such an image back makes entries without a pipeline, which a
 * later store fills in. Nothing here takes a lock, so calls on one library must not overlap.
 */
#include "d3d12/pipeline_library.h"

#include "foundation/memory/allocator.h"
#include "foundation/utility/murmur_hash.h"

#include <cstring>

namespace tarrowen::d3d12 {

namespace {

u32 length(const WCHAR *name) {
    u32 n = 0;
    while (name[n])
        ++n;
    return n;
}
// Hashes the bytes of the units without the terminator. The image carries no hashes, so names read
// from it are hashed here again and must match those of later lookups.
u64 name_hash(const WCHAR *name, u32 units) {
    return murmur_hash_64(name, i32(units * 2), 0);
}

} // namespace

PipelineLibrary::PipelineLibrary(Allocator &a) : allocator(&a), text(a), entries(a), by_hash(a) {}

PipelineLibrary::~PipelineLibrary() {
    for (Entry &e : entries)
        if (e.pipeline) e.pipeline->Release();
}

// Different names can share a hash, so the chain is walked and length and units decide.
u32 PipelineLibrary::find(const WCHAR *name, u32 units, u64 hash) const {
    const u32 at = by_hash.find(hash);
    if (at == HASH_MAP_END) return NONE;
    for (u32 i = by_hash.entries[at].value; i != NONE; i = entries[i].next) {
        const Entry &e = entries[i];
        if (e.units == units && (!units || memcmp(text.data() + e.first, name, units * 2) == 0)) return i;
    }
    return NONE;
}

// Appends without looking for a duplicate, so callers run find first. The new entry becomes the
// head of its hash's chain: with entry 0 there already, entry 1 gets next 0 and the map then gives
// 1.
u32 PipelineLibrary::add(const WCHAR *name, u32 units, u64 hash) {
    const u32 first = text.size();
    text.resize(first + units);
    if (units) memcpy(text.data() + first, name, units * 2); // an empty name has no storage
    const u32 at = by_hash.find(hash);
    const u32 next = at == HASH_MAP_END ? NONE : by_hash.entries[at].value;
    entries.push_back({first, units, nullptr, next});
    by_hash[hash] = entries.size() - 1;
    return entries.size() - 1;
}

HRESULT PipelineLibrary::StorePipeline(const WCHAR *name, ID3D12PipelineState *pipeline) {
    if (!name || !pipeline) return E_INVALIDARG;
    const u32 units = length(name);
    const u64 hash = name_hash(name, units);
    u32 i = find(name, units, hash);
    if (i != NONE && entries[i].pipeline) return E_INVALIDARG;
    // A name read from an earlier run's image has no pipeline yet: this one becomes it.
    if (i == NONE) i = add(name, units, hash);
    pipeline->AddRef();
    entries[i].pipeline = pipeline;
    return S_OK;
}

HRESULT PipelineLibrary::load(const WCHAR *name, REFIID iid, void **pipeline) {
    if (!pipeline) return E_INVALIDARG;
    *pipeline = nullptr;
    if (!name) return E_INVALIDARG;
    const u32 units = length(name);
    const u32 i = find(name, units, name_hash(name, units));
    if (i == NONE || !entries[i].pipeline) return E_INVALIDARG;
    // QueryInterface takes the caller's reference; the library keeps its own.
    return entries[i].pipeline->QueryInterface(iid, pipeline);
}

HRESULT PipelineLibrary::LoadGraphicsPipeline(const WCHAR *name, const D3D12_GRAPHICS_PIPELINE_STATE_DESC *,
                                              REFIID iid, void **pipeline) {
    return load(name, iid, pipeline);
}

HRESULT PipelineLibrary::LoadComputePipeline(const WCHAR *name, const D3D12_COMPUTE_PIPELINE_STATE_DESC *,
                                             REFIID iid, void **pipeline) {
    return load(name, iid, pipeline);
}

SIZE_T PipelineLibrary::GetSerializedSize() const {
    // For the names "ab" and "cde" this is 4 + 4 * 2 + 2 * 5 = 22 bytes.
    return 4 + 4 * SIZE_T(entries.size()) + 2 * SIZE_T(text.size());
}

HRESULT PipelineLibrary::Serialize(void *data, SIZE_T size) const {
    if (!data || size < GetSerializedSize()) return E_INVALIDARG;
    u8 *out = static_cast<u8 *>(data);
    const u32 count = entries.size();
    memcpy(out, &count, 4);
    out += 4;
    for (const Entry &e : entries) {
        // Copied bytewise because a count can land off a 4-byte boundary: after a first name of 3
        // units the next one is at offset 14.
        memcpy(out, &e.units, 4);
        if (e.units) memcpy(out + 4, text.data() + e.first, e.units * 2);
        out += 4 + e.units * 2;
    }
    return S_OK;
}

bool PipelineLibrary::read_image(const void *data, size_t size) {
    if (!data || size == 0) return true;
    const u8 *p = static_cast<const u8 *>(data);
    if (size < 4) return false;
    u32 count;
    memcpy(&count, p, 4);
    // Check the whole image before taking a name.
    size_t at = 4;
    for (u32 i = 0; i < count; ++i) {
        if (size - at < 4) return false;
        u32 units;
        memcpy(&units, p + at, 4);
        at += 4;
        // Halving what is left, rather than doubling units, cannot overflow, and it keeps `at`
        // within size so that the subtractions never wrap.
        if ((size - at) / 2 < units) return false;
        at += size_t(units) * 2;
    }
    // Bytes left over after the last name also count as damage.
    if (at != size) return false;
    Array<u16> name(*allocator);
    at = 4;
    for (u32 i = 0; i < count; ++i) {
        u32 units;
        memcpy(&units, p + at, 4);
        name.resize(units + 1);
        memcpy(name.data(), p + at + 4, size_t(units) * 2);
        name[units] = 0;
        at += 4 + size_t(units) * 2;
        // A unit of zero would cut the name short; such a name cannot be asked for anyway.
        const u64 hash = name_hash(reinterpret_cast<const WCHAR *>(name.data()), units);
        if (find(reinterpret_cast<const WCHAR *>(name.data()), units, hash) == NONE)
            add(reinterpret_cast<const WCHAR *>(name.data()), units, hash);
    }
    return true;
}

HRESULT create_pipeline_library(Allocator &a, const void *image, size_t size, PipelineLibrary **library) {
    if (!library) return E_INVALIDARG;
    *library = nullptr;
    PipelineLibrary *l = make_new<PipelineLibrary>(a, a);
    if (!l->read_image(image, size)) {
        make_delete(a, l);
        return E_INVALIDARG;
    }
    *library = l;
    return S_OK;
}

void destroy_pipeline_library(PipelineLibrary *library) {
    // The library is freed through the allocator it was made with, which it remembers itself.
    if (library) make_delete(*library->allocator_of(), library);
}

} // namespace tarrowen::d3d12
