// The release build's kit system allocator: the kit's heap takes its blocks from an engine
// allocator, so the engine's memory report shows the navigation memory under that allocator.
#pragma once

#include "application/plugin/engine_api.h"
#include "wendralruntime/memory/sysalloc.h"

namespace wendral_plugin {

class EngineSysAlloc final : public Ostra::SysAllocBytes {
public:
    // A plug-in allocator is the default allocator with an atomic count: safe on every thread.
    EngineSysAlloc() : SysAllocBytes(true) {}
    // Must be bound before the kit's heap starts, and stay bound until it has stopped.
    void Bind(const AllocatorApi *api, EngineAllocator *allocator) {
        m_api = api;
        m_allocator = allocator;
    }
    EngineAllocator *GetAllocator() const { return m_allocator; }

    void *Alloc(Ostra::uptr size, Ostra::uptr alignment) override;
    void Free(void *p, Ostra::uptr size, Ostra::uptr alignment) override;
    // Always moves the block; null leaves the old block as it was.
    void *Realloc(void *p, Ostra::uptr oldSize, Ostra::uptr newSize, Ostra::uptr alignment) override;

private:
    const AllocatorApi *m_api = nullptr;
    EngineAllocator *m_allocator = nullptr;
};

} // namespace wendral_plugin
