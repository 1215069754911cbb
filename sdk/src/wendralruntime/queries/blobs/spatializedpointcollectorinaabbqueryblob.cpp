/*
 * Records a spatialized point collector and swaps the byte order of its blob. The inputs go into
 * the root record, while the output is built by a second builder as a blob nested inside the
 * first. That inner builder goes through the same sizing and writing passes, so it too must
 * reserve alike in both.
 */
#include "wendralruntime/queries/blobs/spatializedpointcollectorinaabbqueryblob.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/blobs/queryblobswaps.h"
#include "wendralruntime/queries/utils/basespatializedpointcollectorinaabbquery.h"

namespace Ostra {

namespace {

// The output record's bytes are checked before any word of it is touched.
void SwapOutput(BlobSwapper &s, u8 *p) {
    s.Bytes(p, sizeof(SpatializedPointCollectorInAABBOutputBlob));
    // A record that fails the check is left before its nested array headers are read.
    if (!s.IsIntact()) return;
    s.Words(p, 1);
    SwapQueryTriangleBlob(s, p + 4);
    SwapQueryDynamicOutputBlob(s, p + 68);
}

// The output record, written into the nested bytes with the query builders' helpers.
class OutputBuilder final : public QueryBlobBuilderBase {
public:
    explicit OutputBuilder(BaseSpatializedPointCollectorInAABBQuery &query) : m_query(query) {}
    void DoBuild() override {
        auto *root = static_cast<SpatializedPointCollectorInAABBOutputBlob *>(m_root);
        // The root is null while only sizes are gathered; the two writers below still run then to
        // count their arrays.
        if (root) root->m_result = m_query.GetResult();
        WriteTriangle(BlobField(root, &SpatializedPointCollectorInAABBOutputBlob::m_centerTriangle),
                      m_query.GetCenterTrianglePtr());
        WriteDynamicOutputRecord(BlobField(root, &SpatializedPointCollectorInAABBOutputBlob::m_dynamicOutput),
                                 m_query.GetDynamicOutput());
    }

private:
    BaseSpatializedPointCollectorInAABBQuery &m_query;
};

} // namespace

void SwapEndianness(BlobSwapper &s, SpatializedPointCollectorInAABBQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 13); // identifier, database, centre, extents, range
    s.Nested(p + 52, &SwapOutput);
}

void SpatializedPointCollectorInAABBQueryBlobBuilder::DoBuild() {
    BaseSpatializedPointCollectorInAABBQuery &q = m_query;
    Database *database = q.GetDatabase();
    if (IsWriting()) {
        SpatializedPointCollectorInAABBQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        // Without a database only the query identifier is written, and the other inputs keep their
        // defaults.
        if (database) {
            const Box3f &e = q.GetExtentBox();
            // The order matches the record: the three minimum values, then the three maximum ones.
            const float extents[6] = {e.m_min.x, e.m_min.y, e.m_min.z, e.m_max.x, e.m_max.y, e.m_max.z};
            root.m_databaseIdx = database->m_databaseIndex;
            root.m_center = q.GetCenter();
            for (u32 i = 0; i < 6; ++i)
                root.m_extentBox[i] = extents[i];
            root.m_rangeAbove = q.GetRangeAbove();
            root.m_rangeBelow = q.GetRangeBelow();
        }
    }
    // Tested in both passes, so sizing and writing agree on whether there is an output. Any result
    // below this value leaves the nested byte array empty.
    if (!database || q.GetResult() < SpatializedPointCollectorInAABBQueryResult_NoStartTriangle) return;
    OutputBuilder output(q);
    // The reference has no address during sizing, so a null array goes on to the nested build.
    auto *ref = BlobField(GetRoot(), &SpatializedPointCollectorInAABBQueryBlob::m_output);
    BuildNestedRecord<SpatializedPointCollectorInAABBOutputBlob>(ref ? &ref->m_array : nullptr, output);
}

} // namespace Ostra
