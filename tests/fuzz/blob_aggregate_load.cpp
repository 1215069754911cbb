// Loads arbitrary bytes as a blob aggregate, from a memory image of exactly their size and from a
// file. Every blob that loads must keep its arrays inside it; what loads must save and load again;
// nothing may stay allocated.
#include "navigation/support/blobwalk.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/runtimeblobcategories.h"
#include "wendralruntime/memory/memoryheap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Ostra;

namespace {
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void StartLibrary() {
    static bool started = false;
    if (started) return;
    started = true;
    BaseSystem::Init(BaseSystemConfig()); // no log: messages are dropped
    GeneratorBlobCategoryBuilder().Register();
}

// Also after a failed load: the blobs read before the failure stay in the aggregate.
void CheckBlobs(const BlobAggregate &aggregate) {
    for (uptr c = 0; c < aggregate.GetCollectionCount(); ++c)
        for (uptr i = 0; i < aggregate.GetCollection(c)->GetCount(); ++i)
            Check(navtest::BlobStaysInside(*aggregate.GetCollection(c)->GetHandler(i)));
    if (aggregate.GetSdkVersionHandler()) Check(navtest::BlobStaysInside(*aggregate.GetSdkVersionHandler()));
}

void Roundtrip(BlobAggregate &aggregate) {
    const u64 size = aggregate.GetSerializedSize();
    if (size == 0 || size > (u64(1) << 24)) return;
    std::vector<u8> out(size);
    Check(aggregate.SaveToMemory(out.data(), 0));
    Ptr<BlobAggregate> again;
    again.Adopt(new BlobAggregate());
    Check(again->LoadFromMemory(out.data(), out.size(), 0));
    Check(again->GetBlobCount() == aggregate.GetBlobCount());
    // The other order may be refused (a type without swap, a damaged blob), but must not break.
    aggregate.SaveToMemory(out.data(), 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    StartLibrary();
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    const uptr usedBefore = heap->GetTotalUsedSpace();
    {
        // An exact copy, so that the sanitizer sees any byte read past the end.
        u8 *image = static_cast<u8 *>(std::malloc(size ? size : 1));
        if (size) std::memcpy(image, data, size);
        Ptr<BlobAggregate> fromMemory;
        fromMemory.Adopt(new BlobAggregate());
        if (fromMemory->LoadFromMemory(image, size, 1)) Roundtrip(*fromMemory);
        CheckBlobs(*fromMemory);
        fromMemory.Reset();
        std::free(image);

        navtest::MemoryFile file(std::vector<u8>(data, data + size));
        Ptr<BlobAggregate> fromFile;
        fromFile.Adopt(new BlobAggregate());
        if (fromFile->Load(&file, 194, nullptr, 0)) Roundtrip(*fromFile);
        CheckBlobs(*fromFile);
    }
    Check(heap->GetTotalUsedSpace() == usedBefore);
    return 0;
}
