/*
 * Loads a resource's bytes into one block behind their size, then serves that block as a read-only
 * file. The loader writes the head and the file's constructor reads size and start from it, so
 * both depend on one layout. Read and LSeek share a position kept between 0 and the size.
 */
#include "navdata_image.h"

#include "engine_apis.h"

#include "application/plugin/file_api.h"

#include <cstring>

namespace wendral_plugin {

void register_navdata_resource_type() {
    PluginResourceType type = {};
    type.load = load_navdata_resource;
    engine_apis.resources->register_resource_type_with_callbacks("navdata", &type);
}

void *load_navdata_resource(void *, uint64_t, void *archive, void *allocator, void *) {
    const InputArchiveApi *archives = engine_apis.archive;
    const AllocatorApi *allocators = engine_apis.allocator;
    if (!archives || !allocators) return nullptr;
    const uint32_t size = archives->size(archive);
    auto *engine_allocator = static_cast<EngineAllocator *>(allocator);
    auto *head = static_cast<NavDataImageHead *>(
        allocators->allocate(engine_allocator, sizeof(NavDataImageHead) + size, alignof(NavDataImageHead)));
    if (!head) return nullptr;
    head->size = size;
    head->reserved = 0;
    // The bytes start right behind the 16-byte head, where NavDataImageFile looks for them.
    archives->read(archive, head + 1, size);
    return head;
}

NavDataImageFile::NavDataImageFile(const void *resource) {
    const auto *head = static_cast<const NavDataImageHead *>(resource);
    m_bytes = reinterpret_cast<const uint8_t *>(head + 1);
    m_size = Ostra::i64(head->size);
}

int NavDataImageFile::Read(void *buffer, int count) {
    if (count < 0) return -1;
    // Cuts the count to what is left: with 100 bytes and position 90, a count of 32 copies 10, and
    // the next read returns 0.
    const Ostra::i64 n = count < m_size - m_position ? count : m_size - m_position;
    std::memcpy(buffer, m_bytes + m_position, size_t(n));
    m_position += n;
    return int(n);
}

Ostra::i64 NavDataImageFile::LSeek(Ostra::i64 offset, int origin) {
    // Any origin but 0 or 1 counts from the end: size 100 and offset -5 give 95.
    const Ostra::i64 base = origin == 0 ? 0 : origin == 1 ? m_position : m_size;
    const Ostra::i64 to = base + offset;
    if (to < 0 || to > m_size) return -1;
    m_position = to;
    return to;
}

} // namespace wendral_plugin
