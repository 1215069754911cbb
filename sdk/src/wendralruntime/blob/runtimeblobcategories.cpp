/*
 * Registers the blob types of name space 0, grouped into numbered categories. Seven categories
 * pair an Add function with a slot count in a small builder, and one call registers them in a
 * fixed order. Category 4 has a public builder class instead, so it can be registered later and on
 * its own. Both kinds of builder work alike: the constructor hands the numbers to the base class,
 * and DoBuild adds the types to the category it is given. A separate check asks the registry for
 * the category 4 ids that are in use.
 */
#include "wendralruntime/blob/runtimeblobcategories.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

namespace {
using AddTypes = void (*)(BlobCategory &category);

// Adapts a plain function to the builder interface, so that a category needs one function and one
// registration line rather than a class of its own.
class TableCategoryBuilder final : public BlobCategoryBuilder {
public:
    TableCategoryBuilder(u32 category, u32 typeCount, AddTypes addTypes)
        : BlobCategoryBuilder(0, category, typeCount), m_addTypes(addTypes) {}
    void DoBuild(BlobCategory &category) override { m_addTypes(category); }

private:
    // Called without a null check, so each registration must supply a function.
    AddTypes m_addTypes;
};

// Its 20 calls match the 20 passed at registration. When a type is added to one of these
// functions, the count in the matching registration line, or in the category 4 constructor, has to
// be kept in step.
void AddCategory0(BlobCategory &c) {
    c.AddBlobType<NavCellBlob>();
    c.AddBlobType<NavMeshElementBlob>();
    c.AddBlobType<NavGraphBlob>();
    c.AddBlobType<NavGraphArray>();
    c.AddBlobType<NavDataIndex>();
    c.AddBlobType<BlobFieldArray>();
    c.AddBlobType<NavFloorBlob>();
    c.AddBlobType<ActiveDataBlob>();
    c.AddBlobType<NavTag>();
    c.AddBlobType<ActiveGuidsBlob>();
    c.AddBlobType<TagVolumeBlob>();
    c.AddBlobType<TagVolumeContextBlob>();
    c.AddBlobType<NavGraphArrayLinkInfoBlob>();
    c.AddBlobType<OvGuid>();
    c.AddBlobType<SectorDescriptorBlob>();
    c.AddBlobType<DatabaseDescriptorBlob>();
    c.AddBlobType<AbstractGraphFloorBlob>();
    c.AddBlobType<AbstractGraphCellBlob>();
    c.AddBlobType<AbstractGraphBlob>();
    c.AddBlobType<AbstractDataIndex>();
}

void AddCategory1(BlobCategory &c) {
    c.AddBlobType<BoxObstacleBlob>();
    c.AddBlobType<BoxObstacleSpatializedCylindersBlob>();
    c.AddBlobType<BoxObstaclesCollectionBlob>();
    c.AddBlobType<CylinderObstacleBlob>();
    c.AddBlobType<PathBlob>();
    c.AddBlobType<PositionOnPathBlob>();
    c.AddBlobType<TrajectoryBlob>();
    c.AddBlobType<BotConfigBlob>();
    c.AddBlobType<SpatializedCylinderConfigBlob>();
    c.AddBlobType<SpatializedCylinderBlob>();
    c.AddBlobType<PointOfInterestBlob>();
    c.AddBlobType<DynamicFloorsAtCellPosBlob>();
    c.AddBlobType<PositionOnLivePathBlob>();
    c.AddBlobType<LivePathBlob>();
    c.AddBlobType<LodMaxBlob>();
    c.AddBlobType<PathFollowerBlob>();
    c.AddBlobType<SpatializationResultBlob>();
    c.AddBlobType<BoxObstacleSpatializedCylinderConfigsBlob>();
    c.AddBlobType<BoxObstacleSpatializationResultsBlob>();
    c.AddBlobType<SpatializedPointBlob>();
    c.AddBlobType<DatabaseBindingBlob>();
    c.AddBlobType<QueryQueueBlob>();
    c.AddBlobType<AvoidanceConfigBlob>();
    c.AddBlobType<ChannelBlob>();
    c.AddBlobType<ChannelArrayBlob>();
    c.AddBlobType<CircleArcSplineBlob>();
    c.AddBlobType<SplineTrajectoryBlob>();
    c.AddBlobType<ColliderCollectorConfigBlob>();
    c.AddBlobType<ShortcutTrajectoryBlob>();
    c.AddBlobType<PositionOnCircleArcSplineBlob>();
    c.AddBlobType<FrontDirectionBlob>();
    c.AddBlobType<BubbleBlob>();
    c.AddBlobType<CircleArcSplineComputerInputBlob>();
    c.AddBlobType<SplineComputationConfigBlob>();
    c.AddBlobType<ShortcutTrajectoryConfigBlob>();
}

void AddCategory2(BlobCategory &c) {
    c.AddBlobType<DisplayListBlob>();
}

void AddCategory3(BlobCategory &c) {
    c.AddBlobType<EndOfFrameBlob>();
    c.AddBlobType<LogBlob>();
    c.AddBlobType<ServerMemoryLimitBlob>();
    c.AddBlobType<VisualDebugDataRemovalBlob>();
    c.AddBlobType<TextualCommandBlob>();
    c.AddBlobType<MemoryReportBlob>();
    c.AddBlobType<LoadedFilesBlob>();
    c.AddBlobType<DisplayListRemovalBlob>();
    c.AddBlobType<GameCameraBlob>();
    c.AddBlobType<AttributeGroupBlob>();
    c.AddBlobType<AttributeGroupValuesBlob>();
    c.AddBlobType<AttributeGroupRemovalBlob>();
    c.AddBlobType<EndOfSynchronizationBlob>();
    c.AddBlobType<DisplayListRemovalFromNameBlob>();
    c.AddBlobType<GameCameraAttitudeBlob>();
}

// These 14 calls go with 16 slots. No call names a slot, so the gaps at enums 5 and 6 do not show
// in this list; they reappear as the skipped ids in AreGeneratorBlobsRegistered.
void AddCategory4(BlobCategory &c) {
    c.AddBlobType<BoundaryGraphBlob>();
    c.AddBlobType<RasterCellBlob>();
    c.AddBlobType<NavRasterCell>();
    c.AddBlobType<InputCellBlob>();
    c.AddBlobType<ClientInputTagVolumeBlob>();
    c.AddBlobType<InputTileBlob>();
    c.AddBlobType<GeneratorParametersBlob>();
    c.AddBlobType<GeneratorSectorBlob>();
    c.AddBlobType<ClientInputChunk>();
    c.AddBlobType<ClientInputDescriptorBlob>();
    c.AddBlobType<GeneratorSectorListBlob>();
    c.AddBlobType<GeneratorRunOptionsBlob>();
    c.AddBlobType<ClientInputSectorDescriptorBlob>();
    c.AddBlobType<GeneratorAbstractGraphParametersBlob>();
}

void AddCategory5(BlobCategory &c) {
    c.AddBlobType<SdkVersionBlob>();
    c.AddBlobType<NavDataRawBlob>();
    c.AddBlobType<ClientInputRawBlob>();
    c.AddBlobType<ColDataRawBlob>();
}

void AddCategory6(BlobCategory &c) {
    c.AddBlobType<PathFinderQueryBlob>();
    c.AddBlobType<AStarQueryBlob>();
    c.AddBlobType<RayCanGoQueryBlob>();
    c.AddBlobType<RayCastQueryBlob>();
    c.AddBlobType<DiskCanGoQueryBlob>();
    c.AddBlobType<DiskCastQueryBlob>();
    c.AddBlobType<SegmentCanGoQueryBlob>();
    c.AddBlobType<SegmentCastQueryBlob>();
    c.AddBlobType<DiskCollisionQueryBlob>();
    c.AddBlobType<DiskExpansionQueryBlob>();
    c.AddBlobType<SpatializedPointCollectorInAABBQueryBlob>();
    c.AddBlobType<TriangleFromPosQueryBlob>();
    c.AddBlobType<InsidePosFromOutsidePosQueryBlob>();
    c.AddBlobType<NearestBorderHalfEdgeFromPosQueryBlob>();
    c.AddBlobType<DynamicNavMeshQueryBlob>();
    c.AddBlobType<BestGraphVertexPathFinderQueryBlob>();
    c.AddBlobType<CollisionRayCastQueryBlob>();
}

void AddCategory7(BlobCategory &c) {
    c.AddBlobType<ColDataIndex>();
    c.AddBlobType<HeightFieldBlob>();
    c.AddBlobType<IndexedMeshBlob>();
    c.AddBlobType<IndexedMeshArrayBlob>();
    c.AddBlobType<ColDataSectorDescriptorBlob>();
}
} // namespace

// Each builder is a temporary destroyed at the end of its own statement, so nothing may hold a
// pointer to it once Register has returned. Sorting the lines by number would change the order in
// which the categories are created.
void RegisterRuntimeBlobCategories() {
    // The order of registration is the order of the name space's creation of categories.
    TableCategoryBuilder(0, 20, &AddCategory0).Register();
    TableCategoryBuilder(6, 17, &AddCategory6).Register();
    TableCategoryBuilder(1, 35, &AddCategory1).Register();
    TableCategoryBuilder(3, 15, &AddCategory3).Register();
    TableCategoryBuilder(2, 1, &AddCategory2).Register();
    TableCategoryBuilder(5, 4, &AddCategory5).Register();
    TableCategoryBuilder(7, 5, &AddCategory7).Register();
}

// Name space 0, category 4, 16 slots: two more than the types added, because the empty enums count
// too.
GeneratorBlobCategoryBuilder::GeneratorBlobCategoryBuilder() : BlobCategoryBuilder(0, 4, 16) {}

void GeneratorBlobCategoryBuilder::DoBuild(BlobCategory &category) {
    AddCategory4(category);
}

// Stops at the first id without a descriptor, so false can mean that the whole category is
// unregistered or that a single type is absent.
bool AreGeneratorBlobsRegistered() {
    // An id is the category number times 256 plus the enum: 4 * 256 = 1024, so 1024 to 1039 are
    // the 16 slots. Ids 1029 and 1030 are enums 5 and 6, exempt because there is no type to find.
    for (BlobTypeId id = 1024; id < 1040; ++id)
        if (id != 1029 && id != 1030 && !BlobRegistry::GetBlobTypeDescriptor(id)) return false;
    return true;
}

} // namespace Ostra
