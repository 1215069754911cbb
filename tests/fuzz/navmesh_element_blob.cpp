// Arbitrary bytes as a navigation-mesh element image. The structural check must refuse or accept
// without reading outside the bytes or misaligned; an accepted image must then pass through the
// validity rules and a byte-order round trip without a fault.
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

#include <cstdlib>
#include <cstring>

using namespace Ostra;

namespace {
// Keeps the fuzzer's output free of the refusal messages.
struct QuietLog : DefaultLog {
    void Output(const LogMessageId &, const char *) override {}
};

void StartLibrary() {
    static bool started = false;
    if (started) return;
    started = true;
    static QuietLog log;
    BaseSystemConfig config;
    config.log = &log;
    BaseSystem::Init(config);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    StartLibrary();
    if (size > (1u << 20)) return 0;
    // An exact, 8-aligned copy, so that a read past the end is seen.
    void *image = std::aligned_alloc(8, (size + 7) & ~size_t(7));
    std::memcpy(image, data, size);
    auto *element = static_cast<NavMeshElementBlob *>(image);
    if (element->IsStructurallySound(u32(size))) {
        element->IsValid();
        // Arrays may overlap in a crafted image: a swap then rewrites a header another part reads,
        // so the round trip may refuse or not restore every byte; it must stay inside.
        SwapBlobOfType<NavMeshElementBlob>(Endianness_NativeToForeign, image, u32(size));
        SwapBlobOfType<NavMeshElementBlob>(Endianness_ForeignToNative, image, u32(size));
    }
    std::free(image);
    return 0;
}
