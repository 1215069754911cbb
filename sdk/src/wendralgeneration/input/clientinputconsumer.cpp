/*
 * Takes a sector's geometry piece by piece and feeds it, as quantized and tagged triangles, to the
 * spatialized store. Indexed meshes, height fields and client triangles are all reduced to
 * ConsumeTriangle, which decides walkability, checks ranges, splits large triangles and hands the
 * pieces to PushPiece. When the sector keeps its input, the unquantized input also gathers in
 * m_pending, which WritePart spills into numbered part files as it grows. After the last piece,
 * FinishConsumption flushes tiles where memory is limited, and SaveClientInput writes the main
 * file that lists the parts.
 */
#include "wendralgeneration/input/clientinputconsumer.h"

#include "wendralgeneration/common/generatorfile.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/input/inputquantization.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/collision/heightfield.h"
#include "wendralruntime/collision/indexedmesh.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"
#include "wendralruntime/world/initconfigs.h"

#include <cmath>
#include <cstdio>

namespace Ostra {

namespace {
// A tag with this colour counts as having no colour of its own, see ComputeNavTagColor.
constexpr VisualColor FreshTagColor{255, 140, 0, 255};
constexpr VisualColor ExclusiveColor{255, 0, 0, 255};

Vec3f Sub(const Vec3f &a, const Vec3f &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

void Widen(Vec3f &lo, Vec3f &hi, const Vec3f &p) {
    lo = {p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
    hi = {p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
}

// The sector's ColData switch set for the duration of a scope.
struct ColDataSwitchScope {
    GeneratorSector &sector;
    u32 previous;
    // While the switch is 1, PushPiece adds nothing to the collision mesh. Meshes and height
    // fields need this because they are handed over whole, and their triangles would otherwise be
    // collected a second time.
    explicit ColDataSwitchScope(GeneratorSector &s) : sector(s), previous(s.m_colDataSwitch) {
        s.m_colDataSwitch = 1;
    }
    // Putting back the previous value, not 0, keeps a switch that was already set, and it holds on
    // early returns too.
    ~ColDataSwitchScope() { sector.m_colDataSwitch = previous; }
};

// The blobs of one type of an aggregate file; false, the file named, when it cannot be loaded.
bool LoadInputFile(GeneratorSystem &system, const char *path, BlobAggregate &aggregate) {
    if (system.LoadBlobAggregate(path, aggregate)) return true;
    OSTRA_LOG_ERROR("Could not load the input file [%s]", path);
    return false;
}
} // namespace

// Gives a mesh shared ownership: it is created and deleted with this holder, so it lives as long
// as the last reference to the holder.
SharedIndexedMesh::SharedIndexedMesh() : m_mesh(new IndexedMesh()) {}
SharedIndexedMesh::~SharedIndexedMesh() {
    delete m_mesh;
}

// Each output pointer may be null, meaning that kind of result is not collected. The consumer does
// not own them, so they must outlive it. The sector's GUID and name are read here and have to be
// set beforehand.
ClientInputConsumer::ClientInputConsumer(GeneratorSystem &system, GeneratorSector &sector,
                                         Array<Vec3f> *seedPoints, Array<TagVolumeInitConfig> *tagVolumes,
                                         IndexedMesh *collisionMesh,
                                         Array<Ptr<SharedIndexedMesh>> *indexedMeshes,
                                         Ptr<HeightField> *heightField)
    : m_system(system), m_sector(&sector), m_spatialized(system), m_seedPoints(seedPoints),
      m_tagVolumes(tagVolumes), m_collisionMesh(collisionMesh), m_indexedMeshes(indexedMeshes),
      m_heightField(heightField) {
    const GeneratorParameters &parameters = system.GetParameters();
    m_defaultNavTag = parameters.m_defaultNavTag;
    m_backFaceTrianglesWalkable = parameters.m_advanced.m_backFaceTrianglesWalkable;
    // The slope limit goes from degrees to radians and then to the smallest allowed z of a unit
    // normal: 45 degrees give about 0.707, and a steeper triangle falls below that.
    m_walkableThreshold = std::cos(parameters.m_slopeMax * 0.017453292f);
    m_spatialized.SetSector(sector.m_sectorGuid, sector.m_sectorName.CStr());
    m_spatialized.SetFlushThreshold(i32(PartThreshold));
}

ClientInputConsumer::~ClientInputConsumer() = default;

bool ClientInputConsumer::KeepsInput() const {
    return m_sector->m_isClientInputSaveEnabled != 0;
}

// Compares the z of the unit normal with the threshold. (0,0,0), (1,0,0), (0,1,0) has z = 1 and is
// walkable; with the last two swapped it has z = -1 and passes only if back faces count. A
// triangle without area keeps z = 0, so it passes only when the threshold is not above zero.
bool ClientInputConsumer::IsWalkable(const Vec3f &a, const Vec3f &b, const Vec3f &c) const {
    const Vec3f u = Sub(b, a), v = Sub(c, a);
    Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length != 0.0f) n.z /= length;
    return m_walkableThreshold <= (m_backFaceTrianglesWalkable ? std::fabs(n.z) : n.z);
}

// The order matters: exclusive wins over default, and default over the tag's own colour. A tag
// that is not the default but has the fresh colour or the default's colour gets m_thirdColor, so
// it cannot be mistaken for the default.
VisualColor ClientInputConsumer::ComputeNavTagColor(const DynamicNavTag &tag) const {
    if (tag.IsExclusive()) return ExclusiveColor;
    const DynamicNavTag &d = m_defaultNavTag;
    if ((tag.m_flags & 8) || tag.IsEqual(d)) return VisualColor(d.m_colorR, d.m_colorG, d.m_colorB, 255);
    const VisualColor own(tag.m_colorR, tag.m_colorG, tag.m_colorB, 255);
    if (own == FreshTagColor || own == VisualColor(d.m_colorR, d.m_colorG, d.m_colorB, 255))
        return m_system.GetParameters().m_advanced.m_thirdColor;
    return own;
}

// Bit 4 is set on every tag and bit 8 on default ones, giving 12 or 4. A tag that already has bit
// 8 is taken as default without comparing it.
u8 ClientInputConsumer::MarkedFlags(const DynamicNavTag &tag) const {
    const bool isDefault = (tag.m_flags & 8) || tag.IsEqual(m_defaultNavTag);
    return u8(4 | (isDefault ? 8 : 0));
}

// The name depends only on the sector name and n, so SaveClientInput can list parts without having
// stored their names. It has no folder, as ReadFromFile demands of part names. The longest tail
// needs 29 bytes with its zero.
String ClientInputConsumer::GetPartFileName(u32 n) const {
    char tail[48];
    std::snprintf(tail, sizeof(tail), ".part.%u.ClientInput", unsigned(n));
    const String name = GeneratorFileSystem::GetFileName(m_sector->m_sectorName.CStr());
    return String(name.CStr(), tail, "");
}

// Moves the pending input into the next part file. The number is used up and the pending input
// dropped even when saving fails; m_partFailed remembers the failure until SaveClientInput reports
// it.
bool ClientInputConsumer::WritePart() {
    Ptr<ClientInput> part;
    part.Adopt(new ClientInput());
    bool saved = part->InitWithChunk(m_system, m_pending);
    // Has to follow InitWithChunk, which resets the GUID to the invalid one.
    part->SetSectorGuid(m_sector->m_sectorGuid);
    // Beside the sector's main file, under the name that file lists.
    const String folder = GeneratorFileSystem::GetDirectory(m_sector->m_sectorName.CStr());
    const String name = GetPartFileName(m_partCount++);
    const String path = folder.IsEmpty() ? name : String(folder.CStr(), "/", name.CStr());
    saved = saved && part->Save(path.CStr());
    m_partFailed = m_partFailed || !saved;
    m_pending.Clear();
    m_pendingSize = 0;
    return saved;
}

// Returns 1 only when the whole triangle was pushed. On 0 it may still have been kept for saving,
// and some of its pieces may already be in the store.
int ClientInputConsumer::ConsumeTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c,
                                         const DynamicNavTag &tag) {
    const bool walkable = IsWalkable(a, b, c);
    const VisualColor color = ComputeNavTagColor(tag);
    const u8 marks = MarkedFlags(tag);
    // Keeping comes before the range checks and the walkability change, so the saved input holds
    // the triangle with its own tag words even if it is rejected or unwalkable.
    if (KeepsInput()) {
        ClientInputPendingTriangle kept;
        kept.m_vertices[0] = a;
        kept.m_vertices[1] = b;
        kept.m_vertices[2] = c;
        kept.m_navTag.m_words = tag.m_words;
        kept.m_navTag.m_flags = u8(tag.m_flags | marks);
        kept.m_navTag.SetColor(color.r, color.g, color.b);
        m_pending.m_triangles.PushBack(kept);
        // Counts the stored size: 52 bytes for the record and 4 for each tag word, so a triangle
        // with one word adds 56.
        m_pendingSize += 52 + 4 * u32(tag.m_words.GetSize());
        if (m_pendingSize >= m_partThreshold) WritePart();
    }

    InputVertex v[3];
    v[0].m_position = a;
    v[1].m_position = b;
    v[2].m_position = c;
    // Floats are checked first, so positions outside the range are not quantized; the integer
    // result is then checked again.
    bool inRange = IsTriangleInCoordinateRange(m_system.GetCoordinatePrecision(), a, b, c);
    if (inRange) {
        for (InputVertex &vertex : v)
            QuantizeInputVertex(vertex, m_system);
        inRange = IsQuantizedTriangleInRange(m_system, v);
    }
    if (!inRange) {
        OSTRA_LOG_ERROR(
            " Triangle (%f, %f, %f), (%f, %f, %f), (%f, %f, %f) has coordinates that are out of range for "
            "the navdata generation. Please change Coordsystem m_precision value ",
            double(a.x), double(a.y), double(a.z), double(b.x), double(b.y), double(b.z), double(c.x),
            double(c.y), double(c.z));
        return 0;
    }
    // pieces may point into this array, so it has to live until the push loop is done. Each piece
    // is three vertices in a row: six vertices make two pieces.
    Array<InputVertex> split;
    const InputVertex *pieces = v;
    uptr pieceCount = 1;
    if (IsTriangleTooLarge(v[0], v[1], v[2])) {
        if (!SplitInputTriangle(v[0], v[1], v[2], m_system, split)) {
            OSTRA_LOG_ERROR("Unable to split triangle. Triangle consumption aborted ");
            return 0;
        }
        pieces = split.GetData();
        pieceCount = split.GetSize() / 3;
    }

    // An unwalkable triangle is pushed as well, but without tag words, in red and with flag 1, so
    // marks of 4 give flags of 5.
    DynamicNavTag pushed;
    if (walkable) {
        pushed.m_words = tag.m_words;
        pushed.m_flags = u8(tag.m_flags | marks);
        pushed.SetColor(color.r, color.g, color.b);
    } else {
        pushed.m_flags = u8(1 | marks);
        pushed.SetColor(255, 0, 0);
    }
    for (uptr i = 0; i < pieceCount; ++i)
        if (!PushPiece(pieces + 3 * i, pushed)) return 0;
    // Counts consumed triangles, not the pieces they were split into.
    ++m_triangleCount;
    return 1;
}

// The box and the collision mesh take float positions, the store takes the quantized coordinates.
// The box covers unwalkable pieces too.
bool ClientInputConsumer::PushPiece(const InputVertex *piece, const DynamicNavTag &tag) {
    if (m_sector->m_colDataSwitch == 0 && m_collisionMesh)
        m_collisionMesh->AddTriangle(piece[0].m_position, piece[1].m_position, piece[2].m_position);
    InputTriangle triangle;
    for (u32 k = 0; k < 3; ++k) {
        Widen(m_boxMin, m_boxMax, piece[k].m_position);
        for (u32 axis = 0; axis < 3; ++axis)
            triangle.m_vertices[k][axis] = piece[k].m_coords[axis];
    }
    triangle.m_navTag = tag;
    return m_spatialized.PushTriangle(triangle);
}

int ClientInputConsumer::ConsumeClientTriangle(const float *a, const float *b, const float *c,
                                               const DynamicNavTag &tag, const CoordSystem &system) {
    Vec3f p[3];
    if (!ClientToNavigation(a, &system, p[0]) || !ClientToNavigation(b, &system, p[1]) ||
        !ClientToNavigation(c, &system, p[2]))
        return 0;
    // In a system that is not right-handed the winding is reversed after conversion. Swapping two
    // corners restores it; otherwise IsWalkable would see floors facing down.
    if (!system.IsRightHanded()) return ConsumeTriangle(p[0], p[2], p[1], tag);
    return ConsumeTriangle(p[0], p[1], p[2], tag);
}

int ClientInputConsumer::ConsumeSeedPoint(const Vec3f &position) {
    if (KeepsInput()) {
        m_pending.m_seedPoints.PushBack(position);
        // Three floats. Seed points and tag volumes only add to the size; the part is written when
        // the next triangle finds the threshold reached.
        m_pendingSize += 12;
    }
    if (m_seedPoints) m_seedPoints->PushBack(position);
    return 1;
}

int ClientInputConsumer::ConsumeTagVolume(const ClientInputTagVolume &volume) {
    const VisualColor color = ComputeNavTagColor(volume.m_navTag);
    if (KeepsInput()) {
        ClientInputTagVolume kept = volume;
        kept.m_navTag.m_flags = u8(kept.m_navTag.m_flags | 4);
        kept.m_navTag.SetColor(color.r, color.g, color.b);
        m_pending.m_tagVolumes.PushBack(kept);
        // Estimated size: a volume with four points and one tag word adds 36 + 48 + 4 = 88 bytes.
        m_pendingSize +=
            36 + 12 * u32(volume.m_points.GetSize()) + 4 * u32(volume.m_navTag.m_words.GetSize());
    }
    if (m_tagVolumes) {
        if (!m_tagVolumes->Resize(m_tagVolumes->GetSize() + 1)) return 0;
        // Taken after Resize, which may move the elements.
        TagVolumeInitConfig &config = (*m_tagVolumes)[m_tagVolumes->GetSize() - 1];
        volume.ToInitConfig(config);
        // Set after ToInitConfig, so that the computed colour is the one that stays.
        config.m_navTag.SetColor(color.r, color.g, color.b);
    }
    return 1;
}

int ClientInputConsumer::ConsumeIndexedMesh(const Ptr<SharedIndexedMesh> &shared) {
    if (!shared || !shared->m_mesh) return 0;
    if (m_indexedMeshes) m_indexedMeshes->PushBack(shared);
    const IndexedMesh &mesh = *shared->m_mesh;
    ColDataSwitchScope scope(*m_sector);
    const uptr vertexCount = mesh.m_vertices.GetSize();
    // One or two indices left over at the end are ignored: seven indices give two triangles. A
    // triangle with an index beyond the vertices is skipped, and a rejected one does not change
    // the result.
    for (uptr t = 0; t + 2 < mesh.m_indices.GetSize(); t += 3) {
        const u32 i = mesh.m_indices[t], j = mesh.m_indices[t + 1], k = mesh.m_indices[t + 2];
        if (i >= vertexCount || j >= vertexCount || k >= vertexCount) continue;
        ConsumeTriangle(mesh.m_vertices[i], mesh.m_vertices[j], mesh.m_vertices[k], m_defaultNavTag);
    }
    return 1;
}

bool ClientInputConsumer::ConsumeIndexedMeshFile(const char *path) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!LoadInputFile(m_system, path, *aggregate)) return false;
    const BlobCollection *meshes = aggregate->FindCollection(BlobTypeTraits<IndexedMeshBlob>::typeId);
    // A file without meshes is a success. With a damaged mesh, those before it have already been
    // consumed.
    for (uptr i = 0; meshes && i < meshes->GetCount(); ++i) {
        const BlobHandler *handler = meshes->GetHandler(i);
        Ptr<SharedIndexedMesh> mesh;
        mesh.Adopt(new SharedIndexedMesh());
        if (!mesh->m_mesh->InitFromBlob(static_cast<const IndexedMeshBlob *>(handler->GetBlob()),
                                        handler->GetDeepSize())) {
            OSTRA_LOG_ERROR("The indexed mesh file [%s] holds a damaged IndexedMeshBlob", path);
            return false;
        }
        if (!ConsumeIndexedMesh(mesh)) return false;
    }
    return true;
}

int ClientInputConsumer::ConsumeHeightField(const Ptr<HeightField> &field) {
    if (!field || !field->IsValid()) return 0;
    if (m_heightField) *m_heightField = field;
    ColDataSwitchScope scope(*m_sector);
    const HeightFieldBlob &blob = *field->GetBlob();
    const float x0 = blob.m_originX, y0 = blob.m_originY, s = blob.m_tileSize;
    for (u32 i = 0; i < field->GetTileCountX(); ++i) {
        for (u32 j = 0; j < field->GetTileCountY(); ++j) {
            // A tile needs the vertices one step further in both directions. On 0, earlier tiles
            // stay pushed.
            if (i + 1 >= blob.m_vertexCountX || j + 1 >= blob.m_vertexCountY) return 0;
            // Edges are computed from the index, not summed up, so neighbours get identical
            // coordinates. With origin 10 and tile size 0.5, tile 3 runs from 11.5 to 12.
            const float xa = x0 + float(i) * s, xb = x0 + float(i + 1) * s;
            const float ya = y0 + float(j) * s, yb = y0 + float(j + 1) * s;
            const Vec3f p10{xb, ya, field->GetAltitude(i + 1, j)}, p01{xa, yb, field->GetAltitude(i, j + 1)};
            // Both triangles share the diagonal from p10 to p01 and wind so that their normals
            // point up.
            ConsumeTriangle(p10, p01, Vec3f{xa, ya, field->GetAltitude(i, j)}, m_defaultNavTag);
            ConsumeTriangle(p10, Vec3f{xb, yb, field->GetAltitude(i + 1, j + 1)}, p01, m_defaultNavTag);
        }
    }
    return 1;
}

int ClientInputConsumer::ConsumeHeightFieldFile(const char *path) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!LoadInputFile(m_system, path, *aggregate)) return 0;
    const BlobCollection *fields = aggregate->FindCollection(BlobTypeTraits<HeightFieldBlob>::typeId);
    if (!fields || fields->GetCount() != 1) {
        OSTRA_LOG_ERROR("The height field file [%s] holds %u HeightFieldBlob instead of one", path,
                        unsigned(fields ? fields->GetCount() : 0));
        return 0;
    }
    Ptr<HeightField> field;
    field.Adopt(new HeightField());
    if (!field->SetBlobHandler(fields->GetHandler(0))) {
        OSTRA_LOG_ERROR("The height field file [%s] holds a damaged HeightFieldBlob", path);
        return 0;
    }
    return ConsumeHeightField(field);
}

// Without limited memory mode the tiles are not flushed and the result is true.
bool ClientInputConsumer::FinishConsumption() {
    if (!m_system.GetRunOptions().m_doEnableLimitedMemoryMode) return true;
    return m_spatialized.FlushTilesToDisk();
}

bool ClientInputConsumer::SaveClientInput(const char *path) {
    // Once parts exist, the rest becomes the last part and the main file holds an empty chunk.
    // With parts 0 and 1 written, the rest goes into part 2 and three names are listed.
    if (m_partCount > 0) WritePart();
    Ptr<ClientInput> input;
    input.Adopt(new ClientInput());
    bool saved = input->InitWithChunk(m_system, m_pending);
    input->SetSectorGuid(m_sector->m_sectorGuid);
    for (u32 i = 0; i < m_partCount; ++i)
        input->m_partFileNames.PushBack(GetPartFileName(i));
    saved = saved && input->Save(path);
    m_pending.Clear();
    m_pendingSize = 0;
    // A part that failed earlier makes the result false even if the main file was saved.
    return saved && !m_partFailed;
}

} // namespace Ostra
