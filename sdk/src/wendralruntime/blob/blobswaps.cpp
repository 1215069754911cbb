#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/queries/blobs/queryblobswaps.h"

// The byte-order swaps of the blob types whose layout the kernel knows. Offsets are bytes from
// the start of each record; a pair is two 32-bit words.

namespace Ostra {

namespace {
using S = BlobSwapper;

u8 *Bytes(void *blob) {
    return static_cast<u8 *>(blob);
}

void Pair(S &s, u8 *p) {
    s.Words(p, 2);
}

void NavFloorLinkRecord(S &s, u8 *p) { // an array of u32, then 4 untouched bytes
    s.ArrayOfWords(p);
}

// An array of two-byte vertices, which no swap changes but which must lie inside the blob.
void VertexArray(S &s, u8 *header) {
    u32 count;
    s.ArrayHeader(header, 2, count);
}

void NavFloor(S &s, u8 *p) {
    s.ArrayOfHalves(p + 0);
    s.Array(p + 8, 12, &NavFloorLinkRecord);
    s.ArrayOfWords(p + 16);
    VertexArray(s, p + 24);
    s.ArrayOfWords(p + 32);
    s.Words(p + 40, 2); // +48 is left as it is
    for (u32 at = 52; at <= 76; at += 8)
        s.ArrayOfHalves(p + at);
}

void NavCellFloorRecord(S &s, u8 *p) {
    s.Halves(p, 10);
    s.ArrayOfWords(p + 20);
    VertexArray(s, p + 28);
    s.ArrayOfWords(p + 36);
}

void NavCell(S &s, u8 *p) {
    s.Words(p, 2);
    s.Array(p + 8, 44, &NavCellFloorRecord);
    s.ArrayOfNested(p + 16, &NavFloor);
}

void NavMeshElement(S &s, u8 *p) {
    u32 guidCount;
    s.Words(p, 6); // the cell box
    s.ArrayHeader(p + 24, 16, guidCount);
    s.Words(p + 32, 9); // the stamp, the seven generation parameters, one u32
    s.ArrayOfNested(p + 68, &NavCell);
}

void DataIndexEntry(S &s, u8 *p) { // +8 is a GUID
    s.Words(p, 2);
    s.Words(p + 24, 4);
}

void DataIndex(S &s, u8 *p) {
    s.Array(p, 40, &DataIndexEntry);
}

void AbstractGraphFloor(S &s, u8 *p) {
    s.Words(p, 2);
    s.Halves(p + 8, 8);
    s.ArrayOfWords(p + 24);
    s.Words(p + 32, 2);
}

void AbstractGraphCell(S &s, u8 *p) {
    s.Words(p, 2);
    s.ArrayOfNested(p + 8, &AbstractGraphFloor);
}

void TwoHalves(S &s, u8 *p) {
    s.Halves(p, 2);
}

void AbstractGraph(S &s, u8 *p) {
    s.Words(p, 16); // +64 holds 12 bytes left as they are
    s.Array(p + 76, 4, &TwoHalves);
    s.ArrayOfWords(p + 84);
    s.ArrayOfNested(p + 92, &AbstractGraphCell);
}

// Both the 32-bit field entries {name, type, value} and the string entries {name, value} are 16
// bytes of four words.
void FourWords(S &s, u8 *p) {
    s.Words(p, 4);
}

void MultiFieldEntry(S &s, u8 *p) {
    s.Words(p, 5);
    s.ArrayOfWords(p + 20);
}

void FieldArray(S &s, u8 *p) {
    s.Words(p, 2);
    s.Array(p + 8, 16, &FourWords);
    s.Array(p + 16, 16, &FourWords);
    s.Array(p + 24, 28, &MultiFieldEntry);
}

// Texts are byte arrays: only their headers turn, but they must lie inside the blob.
void AttributeRecord20(S &s, u8 *p) {
    s.ArrayOfBytes(p);
    s.Words(p + 8, 3);
}
void AttributeRecord12(S &s, u8 *p) {
    s.ArrayOfBytes(p);
    s.Words(p + 8, 1);
}
void AttributeValues(S &s, u8 *p) {
    s.ArrayOfBytes(p);
    s.ArrayOfWords(p + 8);
}

void TwelveWords(S &s, u8 *p) {
    s.Words(p, 12);
}
void EighteenWords(S &s, u8 *p) {
    s.Words(p, 18);
}
void ThreeWords(S &s, u8 *p) {
    s.Words(p, 3);
}

void Channel(S &s, u8 *p) {
    s.Array(p, 48, &TwelveWords);
    s.ArrayOfPairs(p + 8);
    s.ArrayOfPairs(p + 16);
}

void IndexedMesh(S &s, u8 *p) {
    s.Array(p, 12, &ThreeWords);
    s.ArrayOfWords(p + 8);
}

// Query records.
void QueryPosition(S &s, u8 *p) { // the 64-byte triangle record
    SwapQueryTriangleBlob(s, p);
}
void Query36(S &s, u8 *p) {
    s.Words(p, 8);
    s.Halves(p + 32, 2);
}
void CanGoResult(S &s, u8 *p) {
    s.Words(p, 1);
    QueryPosition(s, p + 4);
    QueryPosition(s, p + 68);
    SwapQueryDynamicOutputBlobArray(s, p + 132);
}

void ExpansionResult(S &s, u8 *p) {
    s.Words(p, 1);
    QueryPosition(s, p + 4);
    s.Words(p + 68, 4);
    Query36(s, p + 84);
    SwapQueryDynamicOutputBlobArray(s, p + 120);
}

void CastResult(S &s, u8 *p) {
    s.Words(p, 1);
    QueryPosition(s, p + 4);
    QueryPosition(s, p + 68);
    s.Words(p + 132, 6);
    Query36(s, p + 156);
    SwapQueryDynamicOutputBlobArray(s, p + 192);
}

void OneWord(S &s, u8 *p) {
    s.Words(p, 1);
}
} // namespace

void SwapEndianness(S &s, NavCellBlob &b) {
    NavCell(s, Bytes(&b));
}
void SwapEndianness(S &s, NavMeshElementBlob &b) {
    NavMeshElement(s, Bytes(&b));
}
void SwapEndianness(S &s, NavFloorBlob &b) {
    NavFloor(s, Bytes(&b));
}
void SwapEndianness(S &s, NavDataIndex &b) {
    DataIndex(s, Bytes(&b));
}
void SwapEndianness(S &s, AbstractDataIndex &b) {
    DataIndex(s, Bytes(&b));
}
void SwapEndianness(S &s, ColDataIndex &b) {
    DataIndex(s, Bytes(&b));
}
void SwapEndianness(S &s, AbstractGraphBlob &b) {
    AbstractGraph(s, Bytes(&b));
}
void SwapEndianness(S &s, AbstractGraphCellBlob &b) {
    AbstractGraphCell(s, Bytes(&b));
}
void SwapEndianness(S &s, AbstractGraphFloorBlob &b) {
    AbstractGraphFloor(s, Bytes(&b));
}
void SwapEndianness(S &s, BlobFieldArray &b) {
    FieldArray(s, Bytes(&b));
}
void SwapFieldArrayRecord(BlobSwapper &s, u8 *record) {
    FieldArray(s, record);
}
void SwapEndianness(S &s, DatabaseDescriptorBlob &b) {
    FieldArray(s, Bytes(&b));
}
void SwapEndianness(S &s, ColDataSectorDescriptorBlob &b) {
    FieldArray(s, Bytes(&b));
}
// The sector descriptor is written as a field array.
void SwapEndianness(S &s, SectorDescriptorBlob &b) {
    FieldArray(s, Bytes(&b));
}
void SwapEndianness(S &s, OvGuid &b) {
    s.Bytes(Bytes(&b), 16);
}
namespace {
// Per graph {index, vertex records}; per vertex {link status, position, reference to the linked
// triangle's three corners and the vertex position}.
void LinkedTriangle(S &s, u8 *p) {
    s.Words(p, 12);
}
void LinkInfoVertex(S &s, u8 *p) {
    s.Words(p, 4);
    s.Nested(p + 16, &LinkedTriangle);
}
void LinkInfoGraph(S &s, u8 *p) {
    s.Words(p, 1);
    s.Array(p + 4, 24, &LinkInfoVertex);
}
} // namespace
namespace {
// The result: three words, the start triangle, the path.
void BestGraphVertexResult(S &s, u8 *p) {
    s.Words(p, 3);
    SwapQueryTriangleBlob(s, p + 12);
    SwapEndianness(s, *reinterpret_cast<PathBlob *>(p + 76));
}
} // namespace
// Four words, four bytes as they are, five words, then the result.
void SwapEndianness(S &s, BestGraphVertexPathFinderQueryBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 4);
    s.Bytes(p + 16, 4);
    s.Words(p + 20, 5);
    s.Nested(p + 40, &BestGraphVertexResult);
}
// The element id and the database index, then a copy of each nav graph blob.
void SwapEndianness(S &s, NavGraphArray &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 2);
    s.ArrayOfNested(p + 8, [](S &swapper, u8 *graph) {
        SwapEndianness(swapper, *reinterpret_cast<NavGraphBlob *>(graph));
    });
}
void SwapEndianness(S &s, NavGraphArrayLinkInfoBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 1);
    s.Array(p + 4, 12, &LinkInfoGraph);
}
void SwapEndianness(S &, EndOfSynchronizationBlob &) {}
// The element id and the position.
void SwapEndianness(S &s, LodMaxBlob &b) {
    s.Words(Bytes(&b), 4);
}
// The element id and the blob type id.
void SwapEndianness(S &s, VisualDebugDataRemovalBlob &b) {
    s.Words(Bytes(&b), 2);
}
void SwapEndianness(S &s, ServerMemoryLimitBlob &b) {
    s.Words(Bytes(&b), 1);
}
void SwapEndianness(S &s, LoadedFilesBlob &b) {
    s.ArrayOfPairs(Bytes(&b));
}
void SwapEndianness(S &s, AttributeGroupBlob &b) {
    u8 *p = Bytes(&b);
    s.ArrayOfBytes(p);
    s.Array(p + 8, 20, &AttributeRecord20);
    s.Array(p + 16, 12, &AttributeRecord12);
}
void SwapEndianness(S &s, AttributeGroupValuesBlob &b) {
    u8 *p = Bytes(&b);
    s.ArrayOfBytes(p);
    s.Array(p + 8, 16, &AttributeValues);
}
void SwapEndianness(S &s, AttributeGroupRemovalBlob &b) {
    s.ArrayOfBytes(Bytes(&b));
    s.Words(Bytes(&b) + 8, 1);
}
// The ids, the budget and the limit, the name, the counts, the timings and the buffer size.
void SwapEndianness(S &s, QueryQueueBlob &b) {
    s.Words(Bytes(&b), 5);
    s.ArrayOfBytes(Bytes(&b) + 20);
    s.Words(Bytes(&b) + 28, 6);
}
void SwapEndianness(S &s, BubbleBlob &b) {
    s.Words(Bytes(&b), 6);
}
void SwapEndianness(S &s, ColliderCollectorConfigBlob &b) { // two floats and the frame period
    s.Words(Bytes(&b), 3);
}
void SwapEndianness(S &s, PointOfInterestBlob &b) {
    s.Words(Bytes(&b), 5);
    s.ArrayOfWords(Bytes(&b) + 20);
}
void SwapEndianness(S &s, ChannelBlob &b) {
    Channel(s, Bytes(&b));
}
namespace {
void ChannelArrayRecord(S &s, u8 *p) {
    s.Words(p, 1);
    s.Array(p + 4, 24, &Channel);
}
} // namespace
void SwapEndianness(S &s, ChannelArrayBlob &b) {
    ChannelArrayRecord(s, Bytes(&b));
}
void SwapEndianness(S &s, CircleArcSplineBlob &b) {
    s.Words(Bytes(&b), 1);
    s.Array(Bytes(&b) + 4, 72, &EighteenWords);
}
// The id, the spline's id and sections, four positions of 7 words, the channel words and the radius
// profile's name; the two byte fields stay.
void SwapEndianness(S &s, SplineTrajectoryBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 2);
    s.Array(p + 8, 72, &EighteenWords);
    s.Words(p + 16, 4 * 7);
    s.Words(p + 128, 2);
    s.ArrayOfBytes(p + 140);
}
void SwapEndianness(S &s, ShortcutTrajectoryConfigBlob &b) {
    s.Words(Bytes(&b), 8);
}
void SwapEndianness(S &s, IndexedMeshBlob &b) {
    IndexedMesh(s, Bytes(&b));
}
void SwapEndianness(S &s, IndexedMeshArrayBlob &b) {
    s.Array(Bytes(&b), 16, &IndexedMesh);
}
void SwapEndianness(S &s, HeightFieldBlob &b) {
    s.Words(Bytes(&b), 3);
    s.ArrayOfWords(Bytes(&b) + 12);
    s.Words(Bytes(&b) + 20, 3);
}
void SwapEndianness(S &s, DatabaseBindingBlob &b) {
    s.ArrayOfWords(Bytes(&b));
}
// The id, the contour, the box, the obstacle type and altitude extension, the NavTag (its four
// bytes stay), the reserved word and the database indices.
void SwapEndianness(S &s, TagVolumeBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 1);
    s.ArrayOfPairs(p + 4);
    s.Words(p + 12, 6);
    s.Halves(p + 36, 2);
    s.ArrayOfWords(p + 40);
    s.Bytes(p + 48, 4);
    s.Words(p + 52, 1);
    s.ArrayOfWords(p + 56);
}
// The id, then the integration and world statuses.
void SwapEndianness(S &s, TagVolumeContextBlob &b) {
    s.Words(Bytes(&b), 1);
    s.Halves(Bytes(&b) + 4, 2);
}
namespace {
void BoxObstacle(S &s, u8 *p) { // every field is a 32-bit word
    s.Words(p, 27);
}
} // namespace
void SwapEndianness(S &s, BoxObstacleBlob &b) {
    BoxObstacle(s, Bytes(&b));
}
void SwapEndianness(S &s, BoxObstaclesCollectionBlob &b) {
    s.Array(Bytes(&b), 108, &BoxObstacle);
}
// The status and id, the database indices, the trigger flag.
void SwapEndianness(S &s, CylinderObstacleBlob &b) {
    s.Words(Bytes(&b), 2);
    s.ArrayOfWords(Bytes(&b) + 8);
    s.Words(Bytes(&b) + 16, 1);
}
namespace {
void SpatializedCylinderRecord(S &s, u8 *p) { // the id, the position, the velocity
    s.Words(p, 7);
}
void SpatializedCylinderConfigRecord(S &s, u8 *p) { // the id, the height, the radius
    s.Words(p, 3);
}
void SpatializationResultRecord(S &s, u8 *p) { // ten words per database
    s.Words(p, 10);
}
void SpatializationResult(S &s, u8 *p) {
    s.Words(p, 1);
    s.Array(p + 4, 40, &SpatializationResultRecord);
}
} // namespace
void SwapEndianness(S &s, SpatializedCylinderBlob &b) {
    SpatializedCylinderRecord(s, Bytes(&b));
}
void SwapEndianness(S &s, SpatializedCylinderConfigBlob &b) {
    SpatializedCylinderConfigRecord(s, Bytes(&b));
}
void SwapEndianness(S &s, SpatializationResultBlob &b) {
    SpatializationResult(s, Bytes(&b));
}
void SwapEndianness(S &s, BoxObstacleSpatializedCylindersBlob &b) {
    s.Words(Bytes(&b), 1);
    s.Array(Bytes(&b) + 4, 28, &SpatializedCylinderRecord);
}
void SwapEndianness(S &s, BoxObstacleSpatializedCylinderConfigsBlob &b) {
    s.Words(Bytes(&b), 1);
    s.Array(Bytes(&b) + 4, 12, &SpatializedCylinderConfigRecord);
    s.ArrayOfWords(Bytes(&b) + 12);
}
void SwapEndianness(S &s, BoxObstacleSpatializationResultsBlob &b) {
    s.Words(Bytes(&b), 1);
    s.Array(Bytes(&b) + 4, 12, &SpatializationResult);
}
void SwapEndianness(S &s, NavTag &b) {
    s.ArrayOfWords(Bytes(&b));
}
namespace {
// GUIDs (bytes) and the stamp, the index, then one nested floor blob per floor, each possibly empty.
void DynamicFloorsEntry(S &s, u8 *p) {
    u32 guids;
    s.ArrayHeader(p, 16, guids);
    s.Words(p + 8, 2);
    s.ArrayOfNested(p + 16, &NavFloor);
}
} // namespace
namespace {
void ActiveDataEntry(S &s, u8 *p) { // the GUID, the two strings, the content kind and padding
    s.Bytes(p, 16);
    s.ArrayOfBytes(p + 16);
    s.ArrayOfBytes(p + 24);
    s.Bytes(p + 32, 4);
}
} // namespace
void SwapEndianness(S &s, ActiveDataBlob &b) {
    s.Words(Bytes(&b), 1);
    s.Array(Bytes(&b) + 4, 36, &ActiveDataEntry);
}
void SwapEndianness(S &s, DynamicFloorsAtCellPosBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 3); // the database index and the cell position
    s.Array(p + 12, 24, &DynamicFloorsEntry);
}
void SwapEndianness(S &s, ActiveGuidsBlob &b) {
    Pair(s, Bytes(&b));
}
// The frame index, the game time step and the frame's duration.
void SwapEndianness(S &s, EndOfFrameBlob &b) {
    s.Words(Bytes(&b), 3);
}
// The text (characters stay) and the log message id.
void SwapEndianness(S &s, LogBlob &b) {
    u8 *p = Bytes(&b);
    s.ArrayOfBytes(p);
    s.Words(p + 8, 1);
}
// Position, look-at point, up and the field of view.
void SwapEndianness(S &s, GameCameraBlob &b) {
    s.Words(Bytes(&b), 10);
}
// Position, three orientation vectors and the field of view.
void SwapEndianness(S &s, GameCameraAttitudeBlob &b) {
    s.Words(Bytes(&b), 13);
}
void SwapEndianness(S &s, SdkVersionBlob &b) {
    Pair(s, Bytes(&b));
}
void SwapEndianness(S &s, TextualCommandBlob &b) {
    Pair(s, Bytes(&b));
}
void SwapEndianness(S &s, MemoryReportBlob &b) {
    Pair(s, Bytes(&b));
}
void SwapEndianness(S &s, NavDataRawBlob &b) {
    Pair(s, Bytes(&b));
}
void SwapEndianness(S &s, ClientInputRawBlob &b) {
    Pair(s, Bytes(&b));
}
void SwapEndianness(S &s, ColDataRawBlob &b) {
    Pair(s, Bytes(&b));
}
void SwapEndianness(S &s, DiskCanGoQueryBlob &b) {
    s.Words(Bytes(&b), 12);
    s.Nested(Bytes(&b) + 48, &CanGoResult);
}
void SwapEndianness(S &s, SegmentCanGoQueryBlob &b) {
    s.Words(Bytes(&b), 12);
    s.Nested(Bytes(&b) + 48, &CanGoResult);
}
void SwapEndianness(S &s, DiskExpansionQueryBlob &b) {
    s.Words(Bytes(&b), 10);
    s.Nested(Bytes(&b) + 40, &ExpansionResult);
}
void SwapEndianness(S &s, SegmentCastQueryBlob &b) {
    s.Words(Bytes(&b), 13);
    s.Nested(Bytes(&b) + 52, &CastResult);
}
void SwapEndianness(S &s, CollisionRayCastQueryBlob &b) {
    s.Words(Bytes(&b), 8);
    s.Nested(Bytes(&b) + 32, &OneWord);
}
void SwapEndianness(S &s, DynamicNavMeshQueryBlob &b) {
    s.Words(Bytes(&b), 6);
    s.ArrayOfNested(Bytes(&b) + 24, &NavFloor);
}

namespace {
void PositionOnPathRecord(S &s, u8 *p) { // the position, the edge index, the status
    s.Words(p, 5);
}
void RadiusProfileRecord(S &s, u8 *p) { // the name, the radii
    s.ArrayOfBytes(p);
    s.ArrayOfWords(p + 8);
}
void SplineComputationConfigRecord(S &s, u8 *p) {
    s.Array(p, 16, &RadiusProfileRecord);
    s.Words(p + 8, 4);
    s.ArrayOfPairs(p + 24);
}
// The new path's source, the two bounds, the event positions, kinds and values.
void LivePathValidityRecord(S &s, u8 *p) {
    s.Words(p, 11);
    s.Array(p + 44, 20, &PositionOnPathRecord);
    s.ArrayOfBytes(p + 52);
    s.ArrayOfPairs(p + 60);
}
void PathNodeRecord(S &s, u8 *p) { // the position, the outgoing edge type
    s.Words(p, 4);
}
} // namespace
void SwapEndianness(S &s, PositionOnPathBlob &b) {
    PositionOnPathRecord(s, Bytes(&b));
}
void SwapEndianness(S &s, PositionOnLivePathBlob &b) {
    s.Words(Bytes(&b), 7);
}
// The id and the progress, eight status bytes, the velocity and the front direction.
void SwapEndianness(S &s, PathFollowerBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 8);
    s.Bytes(p + 32, 8);
    s.Words(p + 40, 5);
}
void SwapEndianness(S &s, FrontDirectionBlob &b) {
    s.Words(Bytes(&b), 3);
}
void SwapEndianness(S &s, AvoidanceConfigBlob &b) { // 22 words, booleans included
    s.Words(Bytes(&b), 22);
}
void SwapEndianness(S &s, SplineComputationConfigBlob &b) {
    SplineComputationConfigRecord(s, Bytes(&b));
}
// Words up to the spline settings, their record, then words to the end.
void SwapEndianness(S &s, BotConfigBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 27);
    SplineComputationConfigRecord(s, p + 108);
    s.Words(p + 140, 36);
}
// The start's channel, the spline settings, then the positions, tangents and sections.
void SwapEndianness(S &s, CircleArcSplineComputerInputBlob &b) {
    u8 *p = Bytes(&b);
    Channel(s, p);
    SplineComputationConfigRecord(s, p + 24);
    s.Words(p + 56, 12);
}
// The id, height and position, the query record with its text and flag bytes, the validity record,
// the two sources.
void SwapEndianness(S &s, LivePathBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 13);
    s.ArrayOfBytes(p + 52);
    s.Bytes(p + 60, 4);
    s.Array(p + 64, 68, &LivePathValidityRecord);
    s.Words(p + 72, 2);
}
void SwapEndianness(S &s, PathBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 3);
    s.Array(p + 12, 16, &PathNodeRecord);
    s.Array(p + 20, 12, &ChannelArrayRecord);
}
// The owner's id, the position, the tangent and the section index.
void SwapEndianness(S &s, PositionOnCircleArcSplineBlob &b) {
    s.Words(Bytes(&b), 7);
}
void SwapEndianness(S &s, SpatializedPointBlob &b) {
    SwapSpatializedPoint(s, Bytes(&b));
}

} // namespace Ostra
