// Arbitrary bytes as a ".ColData" image. Loading must refuse or accept without reading outside the
// bytes; an accepted height field then answers segment tests over its whole extent without a fault.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/world/coldata.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    const navtest::ExactImage exact(data, size);
    Ptr<ColData> colData;
    colData.Adopt(new ColData());
    if (colData && colData->LoadFromMemory(exact.Data(), size))
        if (const HeightField *field = colData->GetHeightField(); field && field->IsValid()) {
            const float x0 = field->GetOriginX(), y0 = field->GetOriginY();
            const float x1 = x0 + field->GetTileSize() * float(field->GetTileCountX());
            const float y1 = y0 + field->GetTileSize() * float(field->GetTileCountY());
            field->IsSegmentFree(Vec3f{x0, y0, 100.0f}, Vec3f{x1, y1, -100.0f});
        }
    return 0;
}
