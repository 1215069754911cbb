/*
 * Writes a path finder's settings and progress into a flat record, and swaps the byte order of
 * such records. AStarQueryBlobBuilder fills the settings, then nests an output record built by
 * AStarQueryOutputBlobBuilder once the search has got far enough. Plain fields are assigned only
 * while IsWriting(), whereas triangles, arrays and the nested record are passed on in either case.
 * The swap functions work from byte offsets, so they must change along with the structs.
 */
#include "wendralruntime/queries/blobs/astarqueryblob.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/blobs/queryblobswaps.h"
#include "wendralruntime/queries/utils/baseastarquery.h"

namespace Ostra {

namespace {

class AStarQueryOutputBlobBuilder final : public QueryBlobBuilder<AStarQueryOutputBlob> {
public:
    explicit AStarQueryOutputBlobBuilder(BaseAStarQuery &query) : m_query(query) {}

    void DoBuild() override {
        BaseAStarQuery &q = m_query;
        AStarQueryOutputBlob *root = GetRoot();
        if (IsWriting()) {
            root->m_result = q.GetResult();
            root->m_processingCallCount = q.GetProcessingCallCount();
            root->m_databaseUpdateStamp = q.GetDatabaseUpdateStampAtStart();
        }
        WriteTriangle(BlobField(root, &AStarQueryOutputBlob::m_startTriangle), q.GetStartTrianglePtr());
        WriteTriangle(BlobField(root, &AStarQueryOutputBlob::m_destTriangle), q.GetDestTrianglePtr());
        // Any other result leaves both path records at zero cost and distance, with empty arrays.
        if (q.GetResult() != AStarQueryResult_PathFound) return;
        WritePath(BlobField(root, &AStarQueryOutputBlob::m_path), q.GetPath());
        WritePath(BlobField(root, &AStarQueryOutputBlob::m_abstractPath), q.GetAbstractPath());
    }

private:
    // Left all zero for a missing or empty path.
    void WritePath(AStarQueryPathBlob *record, const Path *path) {
        if (!path || path->GetNodeCount() == 0) return;
        if (IsWriting()) {
            record->m_cost = path->m_pathCost;
            record->m_distance = path->m_pathDistance;
        }
        CopyArray(BlobField(record, &AStarQueryPathBlob::m_nodePositions), path->GetNodePositions(),
                  path->GetNodeCount());
    }

    BaseAStarQuery &m_query;
};

void SwapPosition(BlobSwapper &s, u8 *p) {
    s.Words(p, 3);
}

// Three words fill bytes 0 to 11, then come two 8-byte arrays at 12 and 20, which makes the 28
// bytes of the path record.
void SwapPathRecord(BlobSwapper &s, u8 *p) {
    s.Words(p, 3);
    s.Array(p + 12, sizeof(Vec3f), &SwapPosition);
    s.ArrayOfBytes(p + 20);
}

// The triangles take 64 bytes each and the paths 28: 12 + 64 = 76, + 64 = 140, + 28 = 168, + 28 =
// 196, the size of the struct.
void SwapOutputRecord(BlobSwapper &s, u8 *p) {
    s.Words(p, 3);
    SwapQueryTriangleBlob(s, p + 12);
    SwapQueryTriangleBlob(s, p + 76);
    SwapPathRecord(s, p + 140);
    SwapPathRecord(s, p + 168);
}

} // namespace

void AStarQueryBlobBuilder::DoBuild() {
    BaseAStarQuery &q = m_query;
    Database *database = q.GetDatabase();
    AStarQueryBlob *root = GetRoot();
    if (IsWriting()) root->m_queryId = q.GetQueryId();
    // Without a database the record carries the query id alone; its other fields keep their
    // defaults and there is no output.
    if (!database) return;
    if (IsWriting()) {
        const PathFinderConfig &config = q.GetPathFinderConfig();
        root->m_databaseIdx = database->m_databaseIndex;
        root->m_fromOutsideNavMeshDistance = config.m_fromOutsideNavMeshDistance;
        root->m_toOutsideNavMeshDistance = config.m_toOutsideNavMeshDistance;
        root->m_propagationBoxExtent = q.m_propagationBoxExtent;
        root->m_tryCanGoFirst = u8(q.m_tryCanGoFirst);
        root->m_channelComputationMode = u8(q.m_channelComputationMode);
        root->m_abstractGraphTraversalMode = u8(q.m_abstractGraphTraversalMode);
        root->m_debugDisplay = q.m_debugDisplay ? 1 : 0;
        root->m_startPos = q.GetStartPos();
        root->m_destPos = q.GetDestPos();
        root->m_rangeAbove = config.m_rangeAbove;
        root->m_rangeBelow = config.m_rangeBelow;
    }
    // Compares by enumerator order, so a result value placed before Propagating gets no output
    // record.
    if (q.GetResult() < AStarQueryResult_Propagating) return;
    AStarQueryOutputBlobBuilder output(q);
    BlobRef<AStarQueryOutputBlob> *ref = BlobField(root, &AStarQueryBlob::m_output);
    BuildNestedRecord<AStarQueryOutputBlob>(ref ? &ref->m_array : nullptr, output);
}

void SwapEndianness(BlobSwapper &s, AStarQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 5);
    // The four u8 settings at 20 to 23 are handled as bytes, since swapping them as a word would
    // exchange their values.
    s.Bytes(p + 20, 4);
    s.Words(p + 24, 8);
    s.Nested(p + 56, &SwapOutputRecord);
}

} // namespace Ostra
