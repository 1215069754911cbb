// What the navigation fuzz targets share: the library started once with its messages dropped, and
// an exact, 8-aligned copy of the input, so that a read past its end is seen.
#pragma once

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/runtimeblobcategories.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstdlib>
#include <cstring>

namespace navtest {

inline void StartNavigationLibraryForFuzzing() {
    struct QuietLog : Ostra::DefaultLog {
        void Output(const Ostra::LogMessageId &, const char *) override {}
    };
    static bool started = false;
    if (started) return;
    started = true;
    static QuietLog log;
    Ostra::BaseSystemConfig config;
    config.log = &log;
    Ostra::BaseSystem::Init(config);
    Ostra::GeneratorBlobCategoryBuilder().Register();
}

class ExactImage {
public:
    ExactImage(const void *data, size_t size) : m_data(std::aligned_alloc(8, (size + 7) & ~size_t(7))) {
        std::memcpy(m_data, data, size);
    }
    ExactImage(const ExactImage &) = delete;
    ExactImage &operator=(const ExactImage &) = delete;
    ~ExactImage() { std::free(m_data); }
    void *Data() const { return m_data; }

private:
    void *m_data;
};

// Starts the library, hands inputs up to 1 MiB to run, and traps when run leaves anything
// allocated in the global heap.
template <typename Run> int FuzzWithoutLeaks(const Ostra::u8 *data, size_t size, Run run) {
    StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    Ostra::MemoryHeap *heap = Ostra::MemoryHeap::GetGlobalHeap();
    const Ostra::uptr usedBefore = heap->GetTotalUsedSpace();
    run(data, size);
    if (heap->GetTotalUsedSpace() != usedBefore) __builtin_trap();
    return 0;
}

} // namespace navtest
