// Arbitrary bytes as a height field, an indexed mesh and the database and obstacle blobs the
// remote viewer receives: every reader must check the arrays against the bytes it was given.
#include "navigation/support/fuzzstart.h"

#include "wendralruntime/collision/heightfield.h"
#include "wendralruntime/collision/indexedmesh.h"
#include "wendralruntime/database/activedatablob.h"
#include "wendralruntime/world/obstacleblobs.h"

using namespace Ostra;

// Feeds one input to three kinds of reader in turn, each time from a fresh copy. An accepted
// height field is queried and turned into a mesh, an accepted indexed mesh has its vertices
// merged, and the byte-order swaps run last. Refusal is a normal outcome, so no result is checked.
// Empty input goes through too.
extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    navtest::StartNavigationLibraryForFuzzing();
    if (size > 4096) return 0;
    {
        const navtest::ExactImage exact(data, size);
        HeightField field;
        if (field.SetBlob(static_cast<const HeightFieldBlob *>(exact.Data()), u32(size))) {
            const float x0 = field.GetOriginX(), y0 = field.GetOriginY();
            const float x1 = x0 + float(field.GetTileCountX()) * field.GetTileSize();
            const float y1 = y0 + float(field.GetTileCountY()) * field.GetTileSize();
            // Starts and ends one unit outside the field, so the walk must clip at both borders:
            // origin 0 with 4 tiles of size 2 gives x from -1 to 9.
            field.IsSegmentFree({x0 - 1, y0 - 1, 1}, {x1 + 1, y1 + 1, -1});
            // The other diagonal, with x falling, starting and ending exactly on the corners.
            field.IsSegmentFree({x1, y0, 0}, {x0, y1, 0});
            IndexedMesh mesh;
            field.BuildTriangleMesh(mesh);
            mesh.MergeVertices();
        }
        field.Clear();
    }
    {
        const navtest::ExactImage exact(data, size);
        IndexedMesh mesh;
        if (mesh.InitFromBlob(static_cast<const IndexedMeshBlob *>(exact.Data()), u32(size)))
            mesh.MergeVertices();
    }
    const navtest::ExactImage exact(data, size);
    void *image = exact.Data();
    // These swaps share one image, so each sees whatever bytes the earlier ones changed.
    SwapBlobOfType<ActiveDataBlob>(Endianness_ForeignToNative, image, u32(size));
    SwapBlobOfType<BoxObstacleSpatializedCylindersBlob>(Endianness_ForeignToNative, image, u32(size));
    SwapBlobOfType<BoxObstaclesCollectionBlob>(Endianness_ForeignToNative, image, u32(size));
    SwapBlobOfType<BoxObstacleSpatializedCylinderConfigsBlob>(Endianness_ForeignToNative, image, u32(size));
    SwapBlobOfType<BoxObstacleSpatializationResultsBlob>(Endianness_NativeToForeign, image, u32(size));
    return 0;
}
