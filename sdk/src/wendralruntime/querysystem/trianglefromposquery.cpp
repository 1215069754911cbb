#include "wendralruntime/querysystem/trianglefromposquery.h"

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/database/database.h"

namespace Ostra {

TriangleFromPosQuery::~TriangleFromPosQuery() = default;

void TriangleFromPosQuery::ProcessAPI(WorkingMemory *workingMemory) {
    PerformQuery(workingMemory);
    m_processStatus = ProcessStatus_Done;
}

Ptr<BlobHandler> &TriangleFromPosQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    handler.Adopt(new TypedBlobHandler<TriangleFromPosQueryBlob>());
    return handler;
}

void TriangleFromPosQuery::Initialize(const Vec3f &position) {
    m_inputPos3f = position;
    m_resultTrianglePtr.Invalidate();
    m_result = Result_NotProcessed;
}

void TriangleFromPosQuery::PerformQuery(WorkingMemory *) {
    if (m_result != Result_NotProcessed) return;
    // The floors of a cell are searched by the database's locator; the kernel's database holds
    // no cell grid, so a database with metrics still finds nothing here.
    m_result = Result_NoTriangleFound;
}

} // namespace Ostra
