/*
 * Ties each blob type's compile-time facts to its C++ struct, so that the descriptor and swap
 * templates can work from the type alone. Each line in the lists below expands to a forward
 * declaration and a BlobTypeTraits specialisation, and for swappable types also to a
 * SwapEndianness declaration. BlobTypeDescriptor reads the id, name and version from the traits,
 * while SwapBlobOfType and CheckNativeBlobOfType branch on the swappable flag at compile time. The
 * structs stay incomplete here, so including this list does not pull in their layouts. The lines
 * must stand inside namespace Ostra, where the traits template is declared.
 */
#pragma once

#include "wendralruntime/blob/blobtypedescriptor.h"

// Every blob type of the library, one line each: name, category, enum and version. The layouts
// belong to the subsystems that own the types. A type declared with OSTRA_BLOB_TYPE has its
// SwapEndianness in this library; one declared with OSTRA_BLOB_TYPE_UNSWAPPED does not yet, and a
// foreign-order blob of it is refused. When an owner brings its swap, its line moves to the first
// form.

#define OSTRA_BLOB_TYPE_FACTS(T, category, enumValue, typeVersion, canSwap)                                  \
    OSTRA_BLOB_TYPE_FACTS_NAMED(T, #T, category, enumValue, typeVersion, canSwap)

// The id packs the category above an 8-bit enum: BotConfigBlob, category 1 and enum 7, gets 1 *
// 256 + 7 = 263. Keep the enum below 256, since 1 * 256 + 256 = 512 is already the id of
// DisplayListBlob in category 2. The enum is written out and not counted from the line's position,
// so lines can move and numbers can be skipped: InputTileBlob is 4 * 256 + 7 = 1031 although 5 and
// 6 are not used. Repeating a type fails to compile, but repeating a number does not, so keep the
// pairs distinct. The version is not part of the id.
#define OSTRA_BLOB_TYPE_FACTS_NAMED(T, typeName, category, enumValue, typeVersion, canSwap)                  \
    struct T;                                                                                                \
    template <> struct BlobTypeTraits<T> {                                                                   \
        static constexpr const char *name = typeName;                                                        \
        static constexpr BlobTypeId typeId = BlobTypeId((category)*256 + (enumValue));                       \
        static constexpr u32 version = typeVersion;                                                          \
        static constexpr bool swappable = canSwap;                                                           \
    };

// The declared overload is what SwapBlobOfType finds, through the Ostra namespace of its
// arguments, when it is instantiated for T. A definition must exist wherever that template is
// used, or the link fails. The overload returns nothing, so damage has to be recorded in the
// swapper, whose IsIntact gives the result. CheckNativeBlobOfType runs the same overload with
// Endianness_NativeUnchanged on a blob it received as const, so in that direction the walk must
// leave the bytes as they are. The expansion ends in its own semicolon, which is why the lines
// below carry none.
#define OSTRA_BLOB_TYPE(T, category, enumValue, typeVersion)                                                 \
    OSTRA_BLOB_TYPE_FACTS(T, category, enumValue, typeVersion, true)                                         \
    void SwapEndianness(BlobSwapper &swapper, T &blob);

// A type whose record is named apart from the class that the type's name already stands for.
#define OSTRA_BLOB_TYPE_NAMED(T, typeName, category, enumValue, typeVersion)                                 \
    OSTRA_BLOB_TYPE_FACTS_NAMED(T, typeName, category, enumValue, typeVersion, true)                         \
    void SwapEndianness(BlobSwapper &swapper, T &blob);

// With the flag false, the if constexpr in SwapBlobOfType discards the branch that calls
// SwapEndianness, so no overload for T needs to exist. DoSwapEndianness then returns false without
// touching the blob, whatever direction is asked for. IsNativeBlobIntact returns true without
// reading it, so for such a type that answer says nothing about its offsets or size.
// PathFinderQueryBlob, with id 6 * 256 + 0 = 1536, takes this route. Moving a line to the
// swappable form changes both answers and leaves id, name and version alone.
#define OSTRA_BLOB_TYPE_UNSWAPPED(T, category, enumValue, typeVersion)                                       \
    OSTRA_BLOB_TYPE_FACTS(T, category, enumValue, typeVersion, false)

namespace Ostra {

// Category 0: navigation mesh data.
OSTRA_BLOB_TYPE(NavCellBlob, 0, 0, 1)
OSTRA_BLOB_TYPE(NavMeshElementBlob, 0, 1, 1)
OSTRA_BLOB_TYPE(NavGraphBlob, 0, 2, 0)
OSTRA_BLOB_TYPE(NavGraphArray, 0, 3, 0)
OSTRA_BLOB_TYPE(NavDataIndex, 0, 4, 0)
OSTRA_BLOB_TYPE(BlobFieldArray, 0, 5, 0)
OSTRA_BLOB_TYPE(NavFloorBlob, 0, 6, 0)
OSTRA_BLOB_TYPE(ActiveDataBlob, 0, 7, 0)
OSTRA_BLOB_TYPE(NavTag, 0, 8, 1)
OSTRA_BLOB_TYPE(ActiveGuidsBlob, 0, 9, 0)
OSTRA_BLOB_TYPE(TagVolumeBlob, 0, 10, 106)
OSTRA_BLOB_TYPE(TagVolumeContextBlob, 0, 11, 0)
OSTRA_BLOB_TYPE(NavGraphArrayLinkInfoBlob, 0, 12, 0)
OSTRA_BLOB_TYPE(OvGuid, 0, 13, 0)
OSTRA_BLOB_TYPE(SectorDescriptorBlob, 0, 14, 0)
OSTRA_BLOB_TYPE(DatabaseDescriptorBlob, 0, 15, 0)
OSTRA_BLOB_TYPE(AbstractGraphFloorBlob, 0, 16, 0)
OSTRA_BLOB_TYPE(AbstractGraphCellBlob, 0, 17, 0)
OSTRA_BLOB_TYPE(AbstractGraphBlob, 0, 18, 0)
OSTRA_BLOB_TYPE(AbstractDataIndex, 0, 19, 0)

// Category 1: world elements, bots, paths and trajectories.
OSTRA_BLOB_TYPE(BoxObstacleBlob, 1, 0, 0)
OSTRA_BLOB_TYPE(BoxObstacleSpatializedCylindersBlob, 1, 1, 0)
OSTRA_BLOB_TYPE(BoxObstaclesCollectionBlob, 1, 2, 0)
OSTRA_BLOB_TYPE(CylinderObstacleBlob, 1, 3, 0)
OSTRA_BLOB_TYPE(PathBlob, 1, 4, 1)
OSTRA_BLOB_TYPE(PositionOnPathBlob, 1, 5, 0)
OSTRA_BLOB_TYPE(TrajectoryBlob, 1, 6, 0)
OSTRA_BLOB_TYPE(BotConfigBlob, 1, 7, 4)
OSTRA_BLOB_TYPE(SpatializedCylinderConfigBlob, 1, 8, 0)
OSTRA_BLOB_TYPE(SpatializedCylinderBlob, 1, 9, 0)
OSTRA_BLOB_TYPE(PointOfInterestBlob, 1, 10, 0)
OSTRA_BLOB_TYPE(DynamicFloorsAtCellPosBlob, 1, 11, 0)
OSTRA_BLOB_TYPE(PositionOnLivePathBlob, 1, 12, 1)
OSTRA_BLOB_TYPE(LivePathBlob, 1, 13, 1)
OSTRA_BLOB_TYPE(LodMaxBlob, 1, 14, 0)
OSTRA_BLOB_TYPE(PathFollowerBlob, 1, 15, 1)
OSTRA_BLOB_TYPE(SpatializationResultBlob, 1, 16, 0)
OSTRA_BLOB_TYPE(BoxObstacleSpatializedCylinderConfigsBlob, 1, 17, 0)
OSTRA_BLOB_TYPE(BoxObstacleSpatializationResultsBlob, 1, 18, 0)
OSTRA_BLOB_TYPE(SpatializedPointBlob, 1, 19, 0)
OSTRA_BLOB_TYPE(DatabaseBindingBlob, 1, 20, 105)
OSTRA_BLOB_TYPE(QueryQueueBlob, 1, 21, 0)
OSTRA_BLOB_TYPE(AvoidanceConfigBlob, 1, 22, 2)
OSTRA_BLOB_TYPE(ChannelBlob, 1, 23, 0)
OSTRA_BLOB_TYPE(ChannelArrayBlob, 1, 24, 0)
OSTRA_BLOB_TYPE(CircleArcSplineBlob, 1, 25, 0)
OSTRA_BLOB_TYPE(SplineTrajectoryBlob, 1, 26, 1)
OSTRA_BLOB_TYPE(ColliderCollectorConfigBlob, 1, 27, 0)
OSTRA_BLOB_TYPE(ShortcutTrajectoryBlob, 1, 28, 1)
OSTRA_BLOB_TYPE(PositionOnCircleArcSplineBlob, 1, 29, 0)
OSTRA_BLOB_TYPE(FrontDirectionBlob, 1, 30, 0)
OSTRA_BLOB_TYPE(BubbleBlob, 1, 31, 0)
OSTRA_BLOB_TYPE(CircleArcSplineComputerInputBlob, 1, 32, 0)
OSTRA_BLOB_TYPE(SplineComputationConfigBlob, 1, 33, 0)
OSTRA_BLOB_TYPE(ShortcutTrajectoryConfigBlob, 1, 34, 1)

// Category 2: display lists.
OSTRA_BLOB_TYPE(DisplayListBlob, 2, 0, 1)

// Category 3: visual-debug control and reports.
OSTRA_BLOB_TYPE(EndOfFrameBlob, 3, 0, 2)
OSTRA_BLOB_TYPE(LogBlob, 3, 1, 0)
OSTRA_BLOB_TYPE(ServerMemoryLimitBlob, 3, 2, 0)
OSTRA_BLOB_TYPE(VisualDebugDataRemovalBlob, 3, 3, 0)
OSTRA_BLOB_TYPE(TextualCommandBlob, 3, 4, 0)
OSTRA_BLOB_TYPE(MemoryReportBlob, 3, 5, 0)
OSTRA_BLOB_TYPE(LoadedFilesBlob, 3, 6, 1)
OSTRA_BLOB_TYPE(DisplayListRemovalBlob, 3, 7, 0)
OSTRA_BLOB_TYPE(GameCameraBlob, 3, 8, 0)
OSTRA_BLOB_TYPE(AttributeGroupBlob, 3, 9, 0)
OSTRA_BLOB_TYPE(AttributeGroupValuesBlob, 3, 10, 0)
OSTRA_BLOB_TYPE(AttributeGroupRemovalBlob, 3, 11, 0)
OSTRA_BLOB_TYPE(EndOfSynchronizationBlob, 3, 12, 0)
OSTRA_BLOB_TYPE(DisplayListRemovalFromNameBlob, 3, 13, 0)
OSTRA_BLOB_TYPE(GameCameraAttitudeBlob, 3, 14, 0)

// Category 4: mesh generation.
OSTRA_BLOB_TYPE(BoundaryGraphBlob, 4, 0, 2)
OSTRA_BLOB_TYPE_NAMED(RasterCellBlob, "RasterCell", 4, 1, 0)
OSTRA_BLOB_TYPE(NavRasterCell, 4, 2, 1)
OSTRA_BLOB_TYPE(InputCellBlob, 4, 3, 0)
OSTRA_BLOB_TYPE(ClientInputTagVolumeBlob, 4, 4, 0)
OSTRA_BLOB_TYPE(InputTileBlob, 4, 7, 0)
OSTRA_BLOB_TYPE(GeneratorParametersBlob, 4, 8, 0)
OSTRA_BLOB_TYPE(GeneratorSectorBlob, 4, 9, 0)
OSTRA_BLOB_TYPE(ClientInputChunk, 4, 10, 0)
OSTRA_BLOB_TYPE(ClientInputDescriptorBlob, 4, 11, 0)
OSTRA_BLOB_TYPE(GeneratorSectorListBlob, 4, 12, 0)
OSTRA_BLOB_TYPE(GeneratorRunOptionsBlob, 4, 13, 0)
OSTRA_BLOB_TYPE(ClientInputSectorDescriptorBlob, 4, 14, 0)
OSTRA_BLOB_TYPE(GeneratorAbstractGraphParametersBlob, 4, 15, 0)

// Category 5: SDK version and raw data.
OSTRA_BLOB_TYPE(SdkVersionBlob, 5, 0, 0)
OSTRA_BLOB_TYPE(NavDataRawBlob, 5, 1, 0)
OSTRA_BLOB_TYPE(ClientInputRawBlob, 5, 2, 0)
OSTRA_BLOB_TYPE(ColDataRawBlob, 5, 3, 0)

// Category 6: queries.
OSTRA_BLOB_TYPE_UNSWAPPED(PathFinderQueryBlob, 6, 0, 0)
OSTRA_BLOB_TYPE(AStarQueryBlob, 6, 1, 3)
OSTRA_BLOB_TYPE(RayCanGoQueryBlob, 6, 2, 1)
OSTRA_BLOB_TYPE(RayCastQueryBlob, 6, 3, 0)
OSTRA_BLOB_TYPE(DiskCanGoQueryBlob, 6, 4, 0)
OSTRA_BLOB_TYPE(DiskCastQueryBlob, 6, 5, 0)
OSTRA_BLOB_TYPE(SegmentCanGoQueryBlob, 6, 6, 0)
OSTRA_BLOB_TYPE(SegmentCastQueryBlob, 6, 7, 0)
OSTRA_BLOB_TYPE(DiskCollisionQueryBlob, 6, 8, 0)
OSTRA_BLOB_TYPE(DiskExpansionQueryBlob, 6, 9, 0)
OSTRA_BLOB_TYPE(SpatializedPointCollectorInAABBQueryBlob, 6, 10, 0)
OSTRA_BLOB_TYPE(TriangleFromPosQueryBlob, 6, 11, 0)
OSTRA_BLOB_TYPE(InsidePosFromOutsidePosQueryBlob, 6, 12, 0)
OSTRA_BLOB_TYPE(NearestBorderHalfEdgeFromPosQueryBlob, 6, 13, 0)
OSTRA_BLOB_TYPE(DynamicNavMeshQueryBlob, 6, 14, 0)
OSTRA_BLOB_TYPE(BestGraphVertexPathFinderQueryBlob, 6, 15, 0)
OSTRA_BLOB_TYPE(CollisionRayCastQueryBlob, 6, 16, 0)

// Category 7: collision data.
OSTRA_BLOB_TYPE(ColDataIndex, 7, 0, 0)
OSTRA_BLOB_TYPE(HeightFieldBlob, 7, 1, 0)
OSTRA_BLOB_TYPE(IndexedMeshBlob, 7, 2, 0)
OSTRA_BLOB_TYPE(IndexedMeshArrayBlob, 7, 3, 0)
OSTRA_BLOB_TYPE(ColDataSectorDescriptorBlob, 7, 4, 0)

} // namespace Ostra
