// Arbitrary bytes as a loaded "navdata" resource of the navigation plug-in: a world reads it
// through its bounded file into a nav data of its own. Nothing may be read past the bytes, and
// nothing may stay allocated.
#include "navigation/support/fuzzstart.h"

#include "wendral_plugin/navdata_image.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navdata/navdata.h"

#include <cstdlib>
#include <cstring>

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    // The block the plug-in's loader makes: the head, then exactly the bytes.
    auto *head = static_cast<wendral_plugin::NavDataImageHead *>(
        std::aligned_alloc(16, (sizeof(wendral_plugin::NavDataImageHead) + size + 15) & ~size_t(15)));
    head->size = size;
    head->reserved = 0;
    std::memcpy(head + 1, data, size);
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    const uptr usedBefore = heap->GetTotalUsedSpace();
    {
        wendral_plugin::NavDataImageFile file(head);
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        if (navData && navData->Load(&file)) navData->IsCompatibleWith(*navData);
    }
    if (heap->GetTotalUsedSpace() != usedBefore) __builtin_trap();
    std::free(head);
    return 0;
}
