// Arbitrary bytes as a ".NavData" image. Loading must refuse or accept without reading outside the
// bytes; an accepted image then gives its cell box, sector and compatibility answers without a fault.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/navgraph.h"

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
            // Accepted graphs are read in place: walk every vertex and edge of each.
            if (const BlobCollection *graphs = navData->GetNavGraphCollection())
                for (uptr i = 0; i < graphs->GetCount(); ++i) {
                    NavGraph *graph = NavGraph::Create(
                        static_cast<const NavGraphBlob *>(graphs->GetHandler(i)->GetBlob()), nullptr);
                    if (!graph) continue;
                    for (u32 v = 0; v < graph->GetVertexCount(); ++v)
                        for (u32 k = 0; k < graph->GetNeighborCount(v); ++k)
                            graph->GetNavTag(graph->GetEdgeNavTagIdx(graph->GetNeighborVertexIdx(v, k), 0));
                    graph->Release();
                }
            // Accepted abstract graphs of a modest box go into a database's grid, where touching
            // ones join, and are read and taken out again.
            if (const BlobCollection *graphs = navData->GetAbstractGraphCollection()) {
                Database database;
                AbstractGraphCellGrid &grid = *database.m_abstractGraphCellGrid;
                for (uptr i = 0; i < graphs->GetCount(); ++i) {
                    const auto *blob =
                        static_cast<const AbstractGraphBlob *>(graphs->GetHandler(i)->GetBlob());
                    CellBox box = blob->m_cellBox;
                    box.UpdateCounts();
                    if (box.IsEmpty() || i64(box.m_countX) * box.m_countY > 4096) continue;
                    AbstractGraph *graph = grid.InsertAbstractGraph(blob);
                    for (u32 n = 0; graph && n < graph->GetNodeCount() && n < 64; ++n) {
                        graph->GetNodePosition(n);
                        graph->GetNeighborCost(n, graph->GetNodeCount() - 1 - n);
                    }
                }
                while (grid.GetAbstractGraphCount() != 0)
                    grid.RemoveAbstractGraph(grid.GetAbstractGraph(0));
            }
        }
    }
    return 0;
}
