// Arbitrary bytes as a navigation-mesh element image. The structural check must refuse or accept
// without reading outside the bytes or misaligned; an accepted image must then pass through the
// validity rules, an insertion into a database (elements, cells, floors, the cell grid) and a
// byte-order round trip without a fault.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > (1u << 20)) return 0;
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    auto *element = static_cast<NavMeshElementBlob *>(image);
    {
        Database database;
        NavMeshElement *inserted =
            database.m_navMeshElementManager->InsertNavMeshElement(*element, u32(size));
        if (inserted) {
            // A box far wider than its cells is valid but costs its area in memory; keep runs small.
            Box2i box = element->m_cellBox;
            box.UpdateCounts();
            if (i64(box.m_countX) * box.m_countY > (1 << 16)) return 0;
            database.m_navCellGrid->Resize(element->m_cellBox);
            database.m_navCellGrid->InsertNavMeshElementCells(*inserted);
        }
    }
    if (element->IsStructurallySound(u32(size))) {
        element->IsValid();
        // Arrays may overlap in a crafted image: a swap then rewrites a header another part reads,
        // so the round trip may refuse or not restore every byte; it must stay inside.
        SwapBlobOfType<NavMeshElementBlob>(Endianness_NativeToForeign, image, u32(size));
        SwapBlobOfType<NavMeshElementBlob>(Endianness_ForeignToNative, image, u32(size));
    }
    return 0;
}
