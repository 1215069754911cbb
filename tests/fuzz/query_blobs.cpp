// Arbitrary bytes as the query blobs the visual-debug link may deliver: each query blob type made
// into its query again, and the dynamic-output array the query blobs carry. Every read stays
// inside the bytes; an accepted blob survives a byte-order round trip.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/testastarquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/blobs/astarqueryblob.h"
#include "wendralruntime/queries/blobs/diskcastqueryblob.h"
#include "wendralruntime/queries/blobs/diskcollisionqueryblob.h"
#include "wendralruntime/queries/blobs/insideposfromoutsideposqueryblob.h"
#include "wendralruntime/queries/blobs/nearestborderhalfedgefromposqueryblob.h"
#include "wendralruntime/queries/blobs/queryblobswaps.h"
#include "wendralruntime/queries/blobs/raycangoqueryblob.h"
#include "wendralruntime/queries/blobs/raycastqueryblob.h"
#include "wendralruntime/queries/blobs/spatializedpointcollectorinaabbqueryblob.h"
#include "wendralruntime/queries/blobs/trianglefromposqueryblob.h"
#include "wendralruntime/queries/diskcastquery.h"
#include "wendralruntime/queries/diskcollisionquery.h"
#include "wendralruntime/queries/insideposfromoutsideposquery.h"
#include "wendralruntime/queries/nearestborderhalfedgefromposquery.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/queries/spatializedpointcollectorinaabbquery.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/world/world.h"

#include <cstring>

using namespace Ostra;

namespace {

// Instantiated once for each query type that can be run directly. The same image serves two
// separate steps: the query is rebuilt from it and performed, then the blob check decides whether
// it is byte-swapped. Neither step depends on the other's outcome.
template <typename Query, typename Blob> void QueryFromBlob(const u8 *data, size_t size) {
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    World world;
    Database database(&world, 0);
    // The database joins the world before the query is initialised, since the query is given only
    // the world to work against.
    world.AddDatabase(&database);
    {
        // The inner scope ends the query's life while the database and world still exist, and
        // before the swaps below rewrite the image it was read from.
        Query query;
        query.InitFromQueryBlob(&world, image, u32(size));
        // Runs whether or not the blob was usable, so a refused blob has to leave the query in a
        // state that can still be performed.
        query.PerformQuery();
        query.BindToDatabase(nullptr);
    }
    // Only a blob that passes the native check is swapped. The order is fixed: the image starts
    // native, so the second swap has to find its way through foreign-order bytes left by the
    // first.
    if (CheckNativeBlobOfType<Blob>(image, u32(size))) {
        SwapBlobOfType<Blob>(Endianness_NativeToForeign, image, u32(size));
        SwapBlobOfType<Blob>(Endianness_ForeignToNative, image, u32(size));
    }
}

// The path finder's search belongs to its traverse-logic instances; its blob reader, writer and
// swap are the base's.
void AStarQueryFromBlob(const u8 *data, size_t size) {
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    World world;
    Database database(&world, 0);
    world.AddDatabase(&database);
    {
        navtest::TestAStarQuery query;
        query.InitFromQueryBlob(&world, image, u32(size));
        // Declared after the query, so the handler reference is released first. It must be filled
        // by the create call before the query can write itself back out through it.
        Ptr<BlobHandler> handler;
        query.CreateQueryBlobHandler(handler);
        query.BuildQueryBlob(handler.Get());
        query.BindToDatabase(nullptr);
    }
    if (CheckNativeBlobOfType<AStarQueryBlob>(image, u32(size))) {
        SwapBlobOfType<AStarQueryBlob>(Endianness_NativeToForeign, image, u32(size));
        SwapBlobOfType<AStarQueryBlob>(Endianness_ForeignToNative, image, u32(size));
    }
}

// One walk routine runs in three modes over the same image. The unchanged-endianness pass comes
// first as a bounds check, and each pass gets a new swapper so no state carries over.
void DynamicOutputArray(const u8 *data, size_t size) {
    const navtest::ExactImage exact(data, size);
    u8 *image = static_cast<u8 *>(exact.Data());
    BlobSwapper check(Endianness_NativeUnchanged, image, u32(size));
    SwapQueryDynamicOutputBlobArray(check, image);
    // A damaged array stops here, before any pass that reorders bytes.
    if (!check.IsIntact()) return;
    BlobSwapper out(Endianness_NativeToForeign, image, u32(size));
    SwapQueryDynamicOutputBlobArray(out, image);
    BlobSwapper back(Endianness_ForeignToNative, image, u32(size));
    SwapQueryDynamicOutputBlobArray(back, image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    // Exactly 1048576 bytes still runs and one more is skipped, which also keeps every u32(size)
    // cast lossless. Empty input is not skipped, so each reader must cope with size 0.
    if (size > (1u << 20)) return 0;
    // No input byte selects a type: every reader gets the whole input, so most see a blob that was
    // not meant for them.
    QueryFromBlob<TriangleFromPosQuery, TriangleFromPosQueryBlob>(data, size);
    QueryFromBlob<RayCanGoQuery<>, RayCanGoQueryBlob>(data, size);
    QueryFromBlob<RayCastQuery<>, RayCastQueryBlob>(data, size);
    QueryFromBlob<NearestBorderHalfEdgeFromPosQuery<>, NearestBorderHalfEdgeFromPosQueryBlob>(data, size);
    QueryFromBlob<InsidePosFromOutsidePosQuery<>, InsidePosFromOutsidePosQueryBlob>(data, size);
    QueryFromBlob<DiskCastQuery<>, DiskCastQueryBlob>(data, size);
    QueryFromBlob<DiskCollisionQuery<>, DiskCollisionQueryBlob>(data, size);
    QueryFromBlob<SpatializedPointCollectorInAABBQuery<>, SpatializedPointCollectorInAABBQueryBlob>(data,
                                                                                                    size);
    AStarQueryFromBlob(data, size);
    DynamicOutputArray(data, size);
    return 0;
}
