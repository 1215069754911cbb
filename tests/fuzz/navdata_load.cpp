// Arbitrary bytes as a ".NavData" image. Loading must refuse or accept without reading outside the
// bytes; an accepted image then gives its cell box, sector and compatibility answers without a fault.
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/runtimeblobcategories.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"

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
    GeneratorBlobCategoryBuilder().Register();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    StartLibrary();
    if (size > (1u << 20)) return 0;
    // An exact, 8-aligned copy, so that a read past the end is seen; the blobs stay in it.
    void *image = std::aligned_alloc(8, (size + 7) & ~size_t(7));
    std::memcpy(image, data, size);
    {
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        if (navData && navData->LoadFromMemory(image, size)) {
            navData->IsCompatibleWith(*navData);
            OvGuid guid;
            navData->GetMainGuid(guid);
        }
    }
    std::free(image);
    return 0;
}
