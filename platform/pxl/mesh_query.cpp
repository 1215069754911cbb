// Triangle-level queries on meshes and height fields, and batched raycasts.
#include "pxl/query_internal.h"

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>

namespace physx {

namespace {

PxReal axis_of(const PxVec3 &v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// Separating axis test of a triangle (in the box's frame) against a box of half extents e at the
// origin: the three box axes, the triangle's normal and the nine edge cross products.
bool triangle_box(const PxVec3 v[3], const PxVec3 &e) {
    // Along each box axis the box spans -e to e, so the two are apart when the lowest corner lies
    // above e or the highest below -e. With e.x = 1, corners at x = 1.5, 2 and 3 give lo = 1.5 and
    // reject at once. The comparisons are strict, so a triangle that just touches a face still
    // counts as overlapping.
    for (int i = 0; i < 3; ++i) {
        const PxReal lo = std::min({axis_of(v[0], i), axis_of(v[1], i), axis_of(v[2], i)});
        const PxReal hi = std::max({axis_of(v[0], i), axis_of(v[1], i), axis_of(v[2], i)});
        if (lo > axis_of(e, i) || hi < -axis_of(e, i)) return false;
    }
    const PxVec3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    const PxVec3 n = edges[0].cross(edges[1]);
    // The farthest the box extends from the origin along n, times the length of n. The dot product
    // below carries the same factor, so n is not normalised. A triangle without area has n = 0,
    // compares 0 > 0 and is not rejected here.
    const PxReal reach = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    if (std::fabs(n.dot(v[0])) > reach) return false;
    const PxVec3 box_axes[3] = {PxVec3(1, 0, 0), PxVec3(0, 1, 0), PxVec3(0, 0, 1)};
    for (const PxVec3 &edge : edges)
        for (const PxVec3 &b : box_axes) {
            // An edge parallel to a box axis gives a zero vector; the projections and r are then
            // all 0 and this axis rejects nothing, so parallel edges need no special case.
            const PxVec3 a = b.cross(edge);
            const PxReal p0 = a.dot(v[0]), p1 = a.dot(v[1]), p2 = a.dot(v[2]);
            const PxReal r = std::fabs(a.x) * e.x + std::fabs(a.y) * e.y + std::fabs(a.z) * e.z;
            if (std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r) return false;
        }
    return true;
}

// A query geometry against world triangles: boxes exactly, the rest by GJK on their Bullet shape.
struct TriangleTester {
    // shape is declared before box and so is already built when its geometry is read here. box is
    // set for box geometry only, the one case in which overlaps() reads it.
    TriangleTester(const PxGeometry &g, const PxTransform &pose) : shape(g), pose(pose) {
        if (shape.geometry.getType() == PxGeometryType::eBOX) box = shape.geometry.box().halfExtents;
    }
    // Must hold before bounds_in() or the GJK path of overlaps() runs, since both dereference
    // shape.shape. Only convex kinds pass, which is also what lets sweep() cast the shape to
    // btConvexShape.
    bool valid() const {
        const PxGeometryType::Enum t = shape.geometry.getType();
        return shape.shape && (t == PxGeometryType::eSPHERE || t == PxGeometryType::eBOX ||
                               t == PxGeometryType::eCAPSULE || t == PxGeometryType::eCONVEXMESH);
    }
    bool overlaps(const PxTriangle &t) const {
        if (shape.geometry.getType() == PxGeometryType::eBOX) {
            // The triangle is moved into the box's frame because triangle_box() works on an
            // axis-aligned box centred at the origin.
            const PxTransform inverse = pose.getInverse();
            const PxVec3 local[3] = {inverse.transform(t.verts[0]), inverse.transform(t.verts[1]),
                                     inverse.transform(t.verts[2])};
            return triangle_box(local, box);
        }
        btTriangleShape triangle(to_bt(t.verts[0]), to_bt(t.verts[1]), to_bt(t.verts[2]));
        // Bullet gives shapes a collision margin by default; left in place, it would thicken the
        // triangle and report shapes that are merely close to it.
        triangle.setMargin(0);
        btTransform identity;
        identity.setIdentity();
        return pxl_overlap_shapes(shape.shape, shape.at(pose), &triangle, identity);
    }
    // The query's bounds in another frame.
    void bounds_in(const PxTransform &frame, btVector3 &lo, btVector3 &hi) const {
        // The result is axis-aligned in the given frame and can be larger than the shape itself,
        // so it only narrows the search; overlaps() makes the decision.
        shape.shape->getAabb(to_bt(frame.getInverse()) * shape.at(pose), lo, hi);
    }
    PxlQueryShape shape;
    PxTransform pose;
    PxVec3 box;
};

// Returns one page of the found faces. Sorting gives the faces a fixed order, so a caller can page
// by raising startIndex. With 10 found, startIndex 4 and maxResults 4, entries 4 to 7 are written
// and overflow is true because 8 < 10; from startIndex 8 the last two come back and overflow is
// false. A startIndex past the end returns 0 without overflow.
PxU32 hand_out(btAlignedObjectArray<PxU32> &found, PxU32 *results, PxU32 maxResults, PxU32 startIndex,
               bool &overflow) {
    if (found.size() > 1) std::sort(&found[0], &found[0] + found.size());
    const PxU32 total = PxU32(found.size());
    PxU32 n = 0;
    for (PxU32 i = startIndex; i < total && n < maxResults; ++i)
        results[n++] = found[int(i)];
    overflow = startIndex + n < total;
    return n;
}

// Receives from Bullet the triangles near the query bounds, moves them to world space and keeps
// the indices of those that overlap. It holds pointers to the tester and the result array, so both
// must outlive the walk. Only meshPose is applied here, so the mesh's scale has to be in the
// corners already.
struct MeshCollector : btTriangleCallback {
    MeshCollector(const TriangleTester &tester, const PxTransform &meshPose,
                  btAlignedObjectArray<PxU32> &found)
        : tester(&tester), meshPose(meshPose), found(&found) {}
    void processTriangle(btVector3 *v, int, int index) override {
        const PxTriangle t(meshPose.transform(to_px(v[0])), meshPose.transform(to_px(v[1])),
                           meshPose.transform(to_px(v[2])));
        if (tester->overlaps(t)) found->push_back(PxU32(index));
    }
    const TriangleTester *tester;
    PxTransform meshPose;
    btAlignedObjectArray<PxU32> *found;
};

// Corner k of a height-field face (field frame), and its sample index.
PxVec3 height_field_corner(const PxHeightFieldGeometry &g, PxU32 row, PxU32 column, PxU32 *index) {
    const PxHeightField &f = *g.heightField;
    // Samples are numbered row by row: with 4 columns, row 2 and column 1 give index 9. Rows run
    // along x, columns along z and heights along y.
    if (index) *index = row * f.getNbColumns() + column;
    return PxVec3(PxReal(row) * g.rowScale, PxReal(f.getSample(row, column).height) * g.heightScale,
                  PxReal(column) * g.columnScale);
}

// Each cell holds two faces: face >> 1 is the cell and the low bit picks the half. With 4 columns
// there are 3 cells to a row, so face 9 is cell 4, at row 1 and column 1, second half. The face
// must be in range and the field at least 2 by 2, otherwise the division by cells or the sample
// lookup goes wrong; getTriangle() checks both first.
void height_field_triangle(const PxHeightFieldGeometry &g, PxU32 face, PxTriangle &t, PxU32 *indices) {
    const PxHeightField &f = *g.heightField;
    const PxU32 cell = face >> 1, cells = f.getNbColumns() - 1;
    const PxU32 r = cell / cells, c = cell % cells;
    // This bit of the cell's first sample chooses which diagonal splits the cell: clear joins (r +
    // 1, c) to (r, c + 1), set joins (r, c) to (r + 1, c + 1).
    const bool flipped = f.getSample(r, c).materialIndex0 & 0x80;
    PxU32 corners[3][2];
    if (!flipped) {
        const PxU32 first[3][2] = {{r, c}, {r + 1, c}, {r, c + 1}},
                    second[3][2] = {{r + 1, c}, {r + 1, c + 1}, {r, c + 1}};
        std::copy(&(face & 1 ? second : first)[0][0], &(face & 1 ? second : first)[0][0] + 6, &corners[0][0]);
    } else {
        const PxU32 first[3][2] = {{r, c}, {r + 1, c + 1}, {r + 1, c}},
                    second[3][2] = {{r, c}, {r, c + 1}, {r + 1, c + 1}};
        std::copy(&(face & 1 ? second : first)[0][0], &(face & 1 ? second : first)[0][0] + 6, &corners[0][0]);
    }
    for (int k = 0; k < 3; ++k)
        t.verts[k] = height_field_corner(g, corners[k][0], corners[k][1], indices ? indices + k : nullptr);
}

} // namespace

// An index out of range reports an error and leaves triangle and vertexIndices untouched. The mesh
// pointer is dereferenced before that check, so it must not be null.
void PxMeshQuery::getTriangle(const PxTriangleMeshGeometry &geometry, const PxTransform &pose,
                              PxU32 triangleIndex, PxTriangle &triangle, PxU32 *vertexIndices) {
    const PxTriangleMesh &mesh = *geometry.triangleMesh;
    if (triangleIndex >= mesh.getNbTriangles()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxMeshQuery::getTriangle(): triangle index out of range.");
        return;
    }
    // The index buffer is untyped, so this flag decides the element width; reading with the wrong
    // width would fetch unrelated vertices.
    const bool small = bool(mesh.getTriangleMeshFlags() & PxMeshFlag::e16_BIT_INDICES);
    for (int k = 0; k < 3; ++k) {
        const PxU32 i = small ? static_cast<const PxU16 *>(mesh.getTriangles())[3 * triangleIndex + k]
                              : static_cast<const PxU32 *>(mesh.getTriangles())[3 * triangleIndex + k];
        if (vertexIndices) vertexIndices[k] = i;
        // The scale acts in the mesh's own frame and therefore comes before the pose.
        triangle.verts[k] = pose.transform(mesh.getVertices()[i].multiply(geometry.scale.scale));
    }
}

void PxMeshQuery::getTriangle(const PxHeightFieldGeometry &geometry, const PxTransform &pose,
                              PxU32 triangleIndex, PxTriangle &triangle, PxU32 *vertexIndices) {
    const PxHeightField &f = *geometry.heightField;
    // The size checks come first because the counts are unsigned: with 0 rows, getNbRows() - 1
    // would wrap to a huge value and let bad indices through. A field of 3 rows and 4 columns has
    // 2 * 2 * 3 = 12 faces, 0 to 11.
    if (f.getNbRows() < 2 || f.getNbColumns() < 2 ||
        triangleIndex >= 2 * (f.getNbRows() - 1) * (f.getNbColumns() - 1)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxMeshQuery::getTriangle(): triangle index out of range.");
        return;
    }
    height_field_triangle(geometry, triangleIndex, triangle, vertexIndices);
    for (PxVec3 &v : triangle.verts)
        v = pose.transform(v);
}

PxU32 PxMeshQuery::findOverlapTriangleMesh(const PxGeometry &geometry, const PxTransform &pose,
                                           const PxTriangleMeshGeometry &meshGeometry,
                                           const PxTransform &meshPose, PxU32 *results, PxU32 maxResults,
                                           PxU32 startIndex, bool &overflow) {
    // Cleared before validation, so a rejected call also leaves a defined value. Each call repeats
    // the whole search; startIndex only selects what hand_out() copies.
    overflow = false;
    TriangleTester tester(geometry, pose);
    PxlQueryShape mesh(meshGeometry);
    if (!pxl_finite(pose) || !pxl_finite(meshPose) || !tester.valid() || !mesh.shape) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxMeshQuery::findOverlapTriangleMesh(): invalid input.");
        return 0;
    }
    btVector3 lo, hi;
    // processAllTriangles() expects its bounds in the mesh's local frame, not in world space.
    tester.bounds_in(meshPose, lo, hi);
    btAlignedObjectArray<PxU32> found;
    MeshCollector collector(tester, meshPose, found);
    static_cast<btConcaveShape *>(mesh.shape)->processAllTriangles(&collector, lo, hi);
    return hand_out(found, results, maxResults, startIndex, overflow);
}

PxU32 PxMeshQuery::findOverlapHeightField(const PxGeometry &geometry, const PxTransform &pose,
                                          const PxHeightFieldGeometry &g, const PxTransform &hfPose,
                                          PxU32 *results, PxU32 maxResults, PxU32 startIndex,
                                          bool &overflow) {
    overflow = false;
    TriangleTester tester(geometry, pose);
    if (!pxl_finite(pose) || !pxl_finite(hfPose) || !tester.valid() || !g.isValid()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxMeshQuery::findOverlapHeightField(): invalid input.");
        return 0;
    }
    const PxHeightField &f = *g.heightField;
    if (f.getNbRows() < 2 || f.getNbColumns() < 2) return 0;
    btVector3 lo, hi;
    tester.bounds_in(hfPose, lo, hi);
    // The cells under the bounds (the scales may be negative).
    auto range = [](PxReal a, PxReal b, PxReal scale, PxU32 cells, PxU32 &first, PxU32 &last) {
        // Turns an extent along one field axis into an inclusive range of cells. With scale 2 and
        // 3 cells, the extent 2.5 to 7 becomes 1.25 to 3.5, giving first = 1 and last = 2. A
        // negative scale reverses the ends, hence the swap.
        PxReal x0 = a / scale, x1 = b / scale;
        if (x0 > x1) std::swap(x0, x1);
        if (x1 < 0 || x0 > PxReal(cells)) return false;
        first = x0 <= 0 ? 0 : PxU32(x0);
        last = x1 >= PxReal(cells) ? cells - 1 : PxU32(x1);
        // An extent that starts exactly on the far edge has x0 equal to cells, one past the last
        // cell, and is pulled back onto it.
        if (first > cells - 1) first = cells - 1;
        return true;
    };
    PxU32 r0, r1, c0, c1;
    btAlignedObjectArray<PxU32> found;
    // The loops run only when both ranges exist, as a failed range() leaves its outputs unset. The
    // bounds' heights are not used to skip cells; tester.overlaps() settles that.
    if (range(lo.x(), hi.x(), g.rowScale, f.getNbRows() - 1, r0, r1) &&
        range(lo.z(), hi.z(), g.columnScale, f.getNbColumns() - 1, c0, c1)) {
        for (PxU32 r = r0; r <= r1; ++r)
            for (PxU32 c = c0; c <= c1; ++c)
                for (PxU32 k = 0; k < 2; ++k) {
                    // The inverse of the numbering in height_field_triangle(): with 4 columns, r =
                    // 1, c = 1 and k = 1 give face 9.
                    const PxU32 face = 2 * (r * (f.getNbColumns() - 1) + c) + k;
                    PxTriangle t;
                    getTriangle(g, hfPose, face, t);
                    if (tester.overlaps(t)) found.push_back(face);
                }
    }
    return hand_out(found, results, maxResults, startIndex, overflow);
}

// Sweeps the shape against each triangle separately and keeps the nearest hit. The triangles are
// in world space, hence the identity transform. sweepHit is written only when something is hit, so
// it means nothing after a false return. unitDir is checked for being finite, not for its length.
bool PxMeshQuery::sweep(const PxVec3 &unitDir, PxReal distance, const PxGeometry &geometry,
                        const PxTransform &pose, PxU32 triangleCount, const PxTriangle *triangles,
                        PxSweepHit &sweepHit, PxHitFlags hitFlags, const PxU32 *cachedIndex, PxReal,
                        bool doubleSided) {
    TriangleTester tester(geometry, pose);
    if (!pxl_finite(pose) || !unitDir.isFinite() || !std::isfinite(distance) || distance < 0 ||
        !tester.valid()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxMeshQuery::sweep(): invalid input.");
        return false;
    }
    const btConvexShape *cast = static_cast<btConvexShape *>(tester.shape.shape);
    const btTransform from = tester.shape.at(pose);
    btTransform identity;
    identity.setIdentity();
    bool found = false;
    auto try_triangle = [&](PxU32 i) {
        const PxTriangle &t = triangles[i];
        // Single-sided triangles are skipped when their normal points along the sweep or is
        // perpendicular to it. One without area has a zero normal and is skipped too.
        if (!doubleSided && t.denormalizedNormal().dot(unitDir) >= 0) return;
        btTriangleShape triangle(to_bt(t.verts[0]), to_bt(t.verts[1]), to_bt(t.verts[2]));
        triangle.setMargin(0);
        PxSweepHit hit;
        if (!pxl_sweep_shape(cast, from, unitDir, distance, &triangle, identity, hitFlags, hit)) return;
        // On equal distances the earlier triangle stays.
        if (found && hit.distance >= sweepHit.distance) return;
        sweepHit = hit;
        sweepHit.faceIndex = i;
        sweepHit.flags |= PxHitFlag::eFACE_INDEX;
        found = true;
    };
    // Trying the cached triangle first lets it win ties; the loop then leaves it out. A cached
    // index out of range is ignored, and the loop covers every triangle.
    if (cachedIndex && *cachedIndex < triangleCount) try_triangle(*cachedIndex);
    for (PxU32 i = 0; i < triangleCount; ++i)
        if (!cachedIndex || i != *cachedIndex) try_triangle(i);
    return found;
}

// --- Batched raycasts ---------------------------------------------------------------------------

namespace {

// Runs the batch's shader as the scene query's pre-filter.
struct ShaderFilter : PxQueryFilterCallback {
    // Keeps only a pointer, so the descriptor must outlive the filter; execute() builds the filter
    // on its stack from the query's own desc_.
    ShaderFilter(const PxBatchQueryDesc &desc) : desc(&desc) {}
    // Calls the shader without a null check; execute() passes this filter on only when a shader is
    // set.
    PxQueryHitType::Enum preFilter(const PxFilterData &data, const PxShape *shape, const PxRigidActor *,
                                   PxHitFlags &flags) override {
        return desc->preFilterShader(data, shape->getQueryFilterData(), desc->filterShaderData,
                                     desc->filterShaderDataSize, flags);
    }
    PxQueryHitType::Enum postFilter(const PxFilterData &, const PxQueryHit &) override {
        return PxQueryHitType::eBLOCK;
    }
    const PxBatchQueryDesc *desc;
};

} // namespace

PxBatchQuery *PxScene::createBatchQuery(const PxBatchQueryDesc &desc) {
    return pxl_new<PxBatchQuery>(*this, desc);
}

// Only the ray queue is freed; the result and touch buffers belong to the caller.
PxBatchQuery::~PxBatchQuery() {
    pxl_free(rays_);
}

void PxBatchQuery::release() {
    pxl_delete(this);
}

// Only queues the ray; nothing is traced until execute().
void PxBatchQuery::raycast(const PxVec3 &origin, const PxVec3 &unitDir, PxReal distance, PxU16 maxTouchHits,
                           PxHitFlags hitFlags, const PxQueryFilterData &filterData, void *userData) {
    // Keeps the queue no longer than the result buffer, because execute() writes one result for
    // each queued ray at the same index.
    if (nbRays_ == desc_.queryMemory.raycastResultBufferSize) {
        pxl_error(PxErrorCode::eINVALID_OPERATION, "PxBatchQuery::raycast(): the result buffer is full.");
        return;
    }
    // The queue grows to 16, 32, 64 and so on. The old array is freed only after the copy, so a
    // failed allocation leaves the queued rays as they were.
    if (nbRays_ == rayCapacity_) {
        const PxU32 capacity = rayCapacity_ ? 2 * rayCapacity_ : 16;
        Ray *grown = pxl_alloc_array<Ray>(capacity);
        if (!grown) return;
        for (PxU32 i = 0; i < nbRays_; ++i)
            grown[i] = rays_[i];
        pxl_free(rays_);
        rays_ = grown;
        rayCapacity_ = capacity;
    }
    rays_[nbRays_++] = {origin, unitDir, distance, maxTouchHits, hitFlags, filterData, userData};
}

// Traces the queued rays in order and packs their touches one after another into the shared touch
// buffer. Each run starts again at the front of both buffers, so earlier results must be read
// before the next one.
void PxBatchQuery::execute() {
    PxBatchQueryMemory &memory = desc_.queryMemory;
    ShaderFilter filter(desc_);
    PxU32 touchesUsed = 0;
    for (PxU32 i = 0; i < nbRays_ && memory.userRaycastResultBuffer; ++i) {
        const Ray &ray = rays_[i];
        // Cannot wrap below zero as long as a raycast reports no more touches than its capacity,
        // which is at most the room left.
        const PxU32 room = memory.raycastTouchBufferSize - touchesUsed;
        PxRaycastHit *touches =
            memory.userRaycastTouchBuffer ? memory.userRaycastTouchBuffer + touchesUsed : nullptr;
        const PxU32 capacity = touches ? (ray.maxTouches < room ? ray.maxTouches : room) : 0;
        PxRaycastBuffer hits(touches, capacity);
        PxQueryFilterData data = ray.filter;
        // The flag is set on a copy, leaving the queued ray's own filter data unchanged.
        if (desc_.preFilterShader) data.flags |= PxQueryFlag::ePREFILTER;
        scene_->raycast(ray.origin, ray.dir, ray.distance, hits, ray.flags, data,
                        desc_.preFilterShader ? &filter : nullptr);
        PxRaycastQueryResult &result = memory.userRaycastResultBuffer[i];
        result.block = hits.block;
        result.hasBlock = hits.hasBlock;
        result.touches = hits.nbTouches ? touches : nullptr;
        result.nbTouches = hits.nbTouches;
        result.userData = ray.userData;
        // The status compares the room given with the touches asked for. With 10 slots, 7 of them
        // used, a ray asking for 5 gets a capacity of 3 and eOVERFLOW.
        result.queryStatus =
            capacity < ray.maxTouches ? PxBatchQueryStatus::eOVERFLOW : PxBatchQueryStatus::eSUCCESS;
        touchesUsed += hits.nbTouches;
    }
    // Empties the queue but keeps its memory for the next batch. This also happens when there is
    // no result buffer and no ray was traced.
    nbRays_ = 0;
}

} // namespace physx
