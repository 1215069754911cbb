// Arbitrary bytes as a ".GenIO" file: the record loads or refuses it without reading outside the
// bytes, and nothing stays allocated once the record is gone.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/memoryfile.h"

#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/memory/memoryheap.h"

#include <vector>

using namespace Ostra;

namespace {
// Hands every opening the fuzzer's bytes.
struct BytesOpener final : FileOpener {
    std::vector<u8> bytes;
    void OpenFile(Ptr<File> &out, const char *, u32) override {
        Ptr<File> file;
        file.Adopt(new navtest::MemoryFile(bytes));
        out = file;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    const uptr usedBefore = heap->GetTotalUsedSpace();
    {
        BytesOpener opener;
        opener.bytes.assign(data, data + size);
        Ptr<GeneratorInputOutput> io;
        io.Adopt(new GeneratorInputOutput());
        io->Load("fuzz.GenIO", &opener);
    }
    if (heap->GetTotalUsedSpace() != usedBefore) __builtin_trap();
    return 0;
}
