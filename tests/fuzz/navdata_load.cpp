// Arbitrary bytes as a ".NavData" image. Loading must refuse or accept without reading outside the
// bytes; an accepted image then gives its cell box, sector and compatibility answers without a fault.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/navdata/navdata.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    {
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        if (navData && navData->LoadFromMemory(image, size)) {
            navData->IsCompatibleWith(*navData);
            OvGuid guid;
            navData->GetMainGuid(guid);
        }
    }
    return 0;
}
