/*
 * Gathers navigation input pushed piece by piece and replays it to the kit's mesh generator. The
 * push functions only store: units as plain pointers, loose triangles in batches, seed points and
 * tag volumes as values. The generate function then starts a worker thread that hands the
 * NavGeneration to the generator as its producer, and the producer callback turns the stored input
 * into consumer calls. Unit geometry is read at that moment, not when pushed, so a pushed unit
 * must stay alive until generation ends. Nothing empties the stored input afterwards, so a second
 * run on the same object sees it again.
 */
#include "nav_generation.h"

#include "engine_apis.h"
#include "handle_registry.h"

#include "wendralgeneration/generator/generator.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/tbbmemoryinterface.h"
#include "wendralgeneration/generator/tbbparallelforinterface.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralruntime/kernel/osthread.h"

#include <cmath>
#include <cstring>

namespace wendral_plugin {

namespace {
using Ostra::Vec3f;

// The kit's default navtag: empty, not exclusive, orange.
void reset(Ostra::DynamicNavTag &tag) {
    tag.m_words.ClearAndRelease();
    tag.m_flags = 0;
    tag.SetColor(255, 140, 0);
}

// Rows x, y, z, then the translation.
Vec3f place(const float *pose, float x, float y, float z) {
    // The point is a row vector times the matrix, so elements 3, 7, 11 and 15 are never read. With
    // identity rows and a translation of (5, 0, 0), the point (1, 2, 3) lands on (6, 2, 3).
    return Vec3f{x * pose[0] + y * pose[4] + z * pose[8] + pose[12],
                 x * pose[1] + y * pose[5] + z * pose[9] + pose[13],
                 x * pose[2] + y * pose[6] + z * pose[10] + pose[14]};
}

void emit(const TriangleSink &sink, const Vec3f &a, const Vec3f &b, const Vec3f &c) {
    sink.triangle(sink.context, a, b, c);
}

// The 12 triangles of the box of those half extents, outward, placed by the pose.
void emit_box(const TriangleSink &sink, const float *pose, float hx, float hy, float hz) {
    Vec3f corner[8];
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101)
    // is therefore (hx, -hy, hz) before the pose.
    for (int i = 0; i < 8; ++i)
        corner[i] = place(pose, i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz);
    // These corner numbers depend on the bit order above. Each row runs round its face so that the
    // normal points out: corners 0, 2, 3 give one along -z. Changing the order within a row can
    // turn the face inward.
    static const uint8_t FACES[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &f : FACES) {
        emit(sink, corner[f[0]], corner[f[1]], corner[f[2]]);
        emit(sink, corner[f[0]], corner[f[2]], corner[f[3]]);
    }
}

// Sizes other than 1 and 2 are read as four bytes. The copies through memcpy let the index buffer
// start at any byte address.
uint32_t index_at(const void *indices, uint32_t size, uint32_t i) {
    const auto *bytes = static_cast<const uint8_t *>(indices);
    if (size == 1) return bytes[i];
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, bytes + 2 * i, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, bytes + 4 * i, 4);
    return v;
}

Vec3f vertex_at(const MeshGeometryRecord &mesh, uint32_t i, bool half) {
    // The stride is in bytes and may exceed the position's own size, so other vertex data can sit
    // between positions. Widening i first keeps the product from wrapping at 32 bits on large
    // meshes.
    const auto *at = static_cast<const uint8_t *>(mesh.vertices) + size_t(i) * mesh.vertex_stride;
    float p[3];
    if (half) {
        uint16_t h[3];
        std::memcpy(h, at, sizeof h);
        for (int k = 0; k < 3; ++k)
            p[k] = half_to_float(h[k]);
    } else {
        std::memcpy(p, at, sizeof p);
    }
    return place(mesh.pose, p[0], p[1], p[2]);
}

void emit_mesh(const TriangleSink &sink, const MeshGeometryRecord &mesh, uint32_t index_size, bool half) {
    for (uint32_t t = 0; t < mesh.triangle_count; ++t)
        emit(sink, vertex_at(mesh, index_at(mesh.indices, index_size, 3 * t), half),
             vertex_at(mesh, index_at(mesh.indices, index_size, 3 * t + 1), half),
             vertex_at(mesh, index_at(mesh.indices, index_size, 3 * t + 2), half));
}

// In a convex record triangle_count is used as the number of polygons, and each polygon has its
// own run of indices starting at its base. A polygon is cut into a fan round its first vertex,
// which works because it is convex: 5 vertices give (0,1,2), (0,2,3) and (0,3,4).
void emit_convex(const TriangleSink &sink, const UnitGeometryApi &api, void *actor, uint32_t shape,
                 const MeshGeometryRecord &mesh) {
    for (uint32_t polygon = 0; polygon < mesh.triangle_count; ++polygon) {
        const uint32_t count = api.convex_polygon_vertex_count(actor, shape, polygon);
        const uint32_t base = api.convex_polygon_index_base(actor, shape, polygon);
        if (count < 3) continue;
        const Vec3f first = vertex_at(mesh, index_at(mesh.indices, mesh.index_size, base), false);
        for (uint32_t k = 1; k + 1 < count; ++k)
            emit(sink, first, vertex_at(mesh, index_at(mesh.indices, mesh.index_size, base + k), false),
                 vertex_at(mesh, index_at(mesh.indices, mesh.index_size, base + k + 1), false));
    }
}

// Holds references to its caller's table and sink, so it must not outlive the call that builds it.
struct HeightFieldPass {
    const UnitGeometryApi &api;
    void *actor;
    uint32_t shape;
    const TriangleSink &sink;

    Vec3f sample(uint32_t x, uint32_t z) const {
        float p[3] = {0, 0, 0};
        api.heightfield_sample(actor, shape, float(x), float(z), p);
        return Vec3f{p[0], p[1], p[2]};
    }
    // Cuts each step-by-step cell into two triangles along the p1-p3 diagonal. The corners reach x
    // + step and z + step, so each range's length must be a multiple of step, or the last cell
    // would run past its end.
    void run(uint32_t step, uint32_t x0, uint32_t x1, uint32_t z0, uint32_t z1) const {
        for (uint32_t x = x0; x < x1; x += step)
            for (uint32_t z = z0; z < z1; z += step) {
                const Vec3f p0 = sample(x, z), p1 = sample(x + step, z), p2 = sample(x + step, z + step),
                            p3 = sample(x, z + step);
                emit(sink, p0, p1, p3);
                emit(sink, p1, p2, p3);
            }
    }
};

void emit_height_field(const TriangleSink &sink, const UnitGeometryApi &api, void *actor, uint32_t shape,
                       float sampling) {
    HeightFieldRecord field = {};
    if (!api.shape_heightfield(actor, shape, &field)) return;
    const uint32_t d1 = field.rows, d2 = field.columns;
    const float scale = std::fmin(field.row_scale, field.column_scale);
    // Converts the sampling distance into whole grid steps along the finer axis: a distance of 1.0
    // over a spacing of 0.25 gives 4. A zero or negative spacing takes one step instead of being
    // divided by.
    const float steps = scale > 0.0f ? std::floor(sampling / scale) : 1.0f;
    // The range test comes before the cast because converting NaN or a too large float to an
    // integer is undefined; NaN fails the comparisons and gives 1. A distance below the spacing
    // floors to 0 and also becomes 1.
    const uint32_t s = steps >= 1.0f && steps < 65536.0f ? uint32_t(steps) : 1u;
    const HeightFieldPass pass{api, actor, shape, sink};
    if (d2 > s && s < d1) {
        // The coarse pass covers the largest part divisible by s, and two passes at step 1 fill
        // the rest without overlap. With 10 columns, 9 rows and s = 4, both ends are 8: coarse
        // cells cover 0-8 by 0-8, then columns 8-10 are done over all rows, then columns 0-8 over
        // rows 8-9.
        const uint32_t x_end = d2 - d2 % s, z_end = d1 - d1 % s;
        pass.run(s, 0, x_end, 0, z_end);
        pass.run(1, x_end, d2, 0, d1);
        pass.run(1, 0, x_end, z_end, d1);
    } else {
        pass.run(1, 0, d2, 0, d1);
    }
}

// Dispatches on the engine's shape type number. A record is used only if its query returns true,
// so a refused shape adds nothing. Spheres are replaced by their enclosing cube, which costs 12
// triangles whatever the radius: radius 2 gives a cube of side 4.
void emit_shape(const TriangleSink &sink, const UnitGeometryApi &api, void *actor, uint32_t shape,
                float sampling) {
    switch (api.shape_geometry_type(actor, shape)) {
    case 0: {
        ShapeSphereRecord r = {};
        if (api.shape_sphere(actor, shape, &r)) emit_box(sink, r.pose, r.radius, r.radius, r.radius);
        break;
    }
    case 2: {
        ShapeCapsuleRecord r = {};
        if (api.shape_capsule(actor, shape, &r)) emit_box(sink, r.pose, r.half_height, r.radius, r.radius);
        break;
    }
    case 3: {
        ShapeBoxRecord r = {};
        if (api.shape_box(actor, shape, &r))
            emit_box(sink, r.pose, r.half_extents[0], r.half_extents[1], r.half_extents[2]);
        break;
    }
    case 4: {
        MeshGeometryRecord r = {};
        if (api.shape_convex_mesh(actor, shape, &r)) emit_convex(sink, api, actor, shape, r);
        break;
    }
    case 5: {
        MeshGeometryRecord r = {};
        if (api.shape_triangle_mesh(actor, shape, &r)) emit_mesh(sink, r, r.index_size, false);
        break;
    }
    case 6:
        emit_height_field(sink, api, actor, shape, sampling);
        break;
    default: // planes and anything newer
        break;
    }
}

// Adapts the plain callback of TriangleSink to the kit's consumer, adding the navtag that the
// callback does not carry. It borrows both pointers and is meant to live on the stack for one
// synchronous emit call.
struct ConsumerSink {
    Ostra::ClientInputConsumer *consumer;
    const Ostra::DynamicNavTag *navtag;
    static void triangle(void *context, const Vec3f &a, const Vec3f &b, const Vec3f &c) {
        auto *self = static_cast<ConsumerSink *>(context);
        self->consumer->ConsumeTriangle(a, b, c, *self->navtag);
    }
};

Vec3f point(const float *p) {
    return Vec3f{p[0], p[1], p[2]};
}
} // namespace

float half_to_float(uint16_t half) {
    const uint32_t sign = uint32_t(half >> 15) << 31;
    const uint32_t exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    float magnitude;
    // Exponent 0 covers zero and the subnormals, which have no implied leading bit: 0x0001 becomes
    // 2^-24. A zero keeps its sign through the negation at the end.
    if (exponent == 0)
        magnitude = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa ? NAN : INFINITY;
    else
        magnitude = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return sign ? -magnitude : magnitude;
}

void emit_unit_triangles(const UnitGeometryApi &api, void *unit, bool physics, bool render, float sampling,
                         const TriangleSink &sink) {
    if (physics) {
        const uint32_t actors = api.num_actors(unit);
        for (uint32_t a = 0; a < actors; ++a) {
            void *actor = api.actor(unit, a);
            // Actors that are neither static nor kinematic are left out, so bodies moved by the
            // simulation do not end up in the mesh.
            if (!actor || !api.actor_flag(actor) || !(api.is_static(actor) || api.is_kinematic(actor)))
                continue;
            const uint32_t shapes = api.shape_count(actor);
            for (uint32_t s = 0; s < shapes; ++s)
                emit_shape(sink, api, actor, s, sampling);
        }
    }
    if (render) {
        const uint32_t meshes = api.num_meshes(unit);
        for (uint32_t m = 0; m < meshes; ++m) {
            // Zeroed first, so that if the call fills nothing, triangle_count stays 0 and the mesh
            // emits no triangles.
            MeshGeometryRecord mesh = {};
            api.mesh_geometry(unit, m, &mesh);
            emit_mesh(sink, mesh, mesh.index_size == 2 ? 2 : 4, mesh.vertex_format == 17);
        }
    }
}

NavGeneration::NavGeneration() {
    reset(current_navtag);
}

// The batches are held as raw pointers and owned here. The units are borrowed and left alone.
NavGeneration::~NavGeneration() {
    for (NavGenerationTriangleBatch *batch : batches)
        delete batch;
}

// The sector is ignored: whichever one asks receives the whole input. That fits the single sector
// that run_generator adds. Without the engine's geometry table the units are skipped, but
// triangles, seeds and volumes still go through.
bool NavGeneration::ProduceSectorInputs(Ostra::GeneratorSector &, Ostra::ClientInputConsumer &consumer) {
    const auto *api = static_cast<const UnitGeometryApi *>(engine_apis.unit_geometry);
    for (const UnitEntry &entry : units) {
        if (!api || !entry.unit) continue;
        ConsumerSink target{&consumer, &entry.navtag};
        emit_unit_triangles(*api, entry.unit, entry.physics, entry.render, sampling_distance,
                            TriangleSink{&target, ConsumerSink::triangle});
    }
    for (const NavGenerationTriangleBatch *batch : batches)
        for (Ostra::uptr i = 0; i + 2 < batch->points.GetSize(); i += 3)
            consumer.ConsumeTriangle(batch->points[i], batch->points[i + 1], batch->points[i + 2],
                                     batch->navtag);
    for (const Vec3f &seed : seed_points)
        consumer.ConsumeSeedPoint(seed);
    for (const Ostra::ClientInputTagVolume &volume : tag_volumes)
        consumer.ConsumeTagVolume(volume);
    return true;
}

namespace navgeneration_api {

constexpr Ostra::uptr GeneratorStackSize = 8 * 1024 * 1024;

NavGeneration *create() {
    auto *generation = new NavGeneration();
    register_handle(generation, HandleType::Generation);
    return generation;
}

void destroy(NavGeneration *generation) {
    if (!generation) return;
    // The handle goes first, because Release may delete the object.
    release_handle(generation);
    generation->Release();
}

void set_current_navtag(NavGeneration *generation, const NavTagData *navtag) {
    if (!generation) return;
    to_kit_navtag(navtag, generation->current_navtag);
}

void reset_current_navtag(NavGeneration *generation) {
    if (!generation) return;
    reset(generation->current_navtag);
}

// A null unit is accepted here and skipped when the input is produced.
void push_meshes_fromunit(NavGeneration *generation, void *unit, bool physics, bool render) {
    if (!generation) return;
    generation->units.PushBack(NavGeneration::UnitEntry{generation->current_navtag, unit, physics, render});
}

void push_seed_point(NavGeneration *generation, const float *p) {
    if (!generation) return;
    generation->seed_points.PushBack(point(p));
}

// Opens a batch that takes the current navtag once. Changing the current navtag later does not
// affect triangles pushed into this batch; a new begin is needed for that.
void begin_push_triangle(NavGeneration *generation) {
    if (!generation) return;
    auto *batch = new NavGenerationTriangleBatch();
    batch->navtag = generation->current_navtag;
    generation->batches.PushBack(batch);
}

void push_triangle(NavGeneration *generation, const float *a, const float *b, const float *c) {
    // Without an open batch the triangle is dropped. A batch stays open until the next begin,
    // whatever else is pushed between.
    if (!generation || generation->batches.GetSize() == 0) return;
    NavGenerationTriangleBatch &batch = *generation->batches[generation->batches.GetSize() - 1];
    batch.points.PushBack(point(a));
    batch.points.PushBack(point(b));
    batch.points.PushBack(point(c));
}

// Takes its navtag from the argument, not from the current one. Fewer than three points enclose no
// area and are ignored.
void push_tagvolume_fromvolume(NavGeneration *generation, const float *points, uint32_t count, float bottom,
                               float top, const NavTagData *navtag) {
    if (!generation || count < 3) return;
    Ostra::DynamicNavTag tag;
    to_kit_navtag(navtag, tag);
    generation->tag_volumes.PushBack(Ostra::ClientInputTagVolume());
    generation->tag_volumes[generation->tag_volumes.GetSize() - 1].InitFromClient(points, count, tag, bottom,
                                                                                  top);
}

namespace {
// Carries the arguments to the worker and its result back. The pointers are borrowed from the
// frame of generate, which waits for the thread before returning.
struct GeneratorRun {
    NavGeneration *generation;
    Ostra::GeneratorInputOutput *record;
    const char *base;
    const char *relative;
    const char *sector_name;
    int result;
};

void *run_generator(void *argument) {
    GeneratorRun &run = *static_cast<GeneratorRun *>(argument);
    // Declared before the generator, which receives both helpers as raw pointers: locals are
    // destroyed in reverse order, so the generator's reference is dropped while they still exist.
    Ostra::Ptr<Ostra::TbbParallelForInterface> parallel_for;
    parallel_for.Adopt(new Ostra::TbbParallelForInterface());
    Ostra::Ptr<Ostra::TbbMemoryInterface> memory;
    memory.Adopt(new Ostra::TbbMemoryInterface());
    Ostra::Ptr<Ostra::Generator> generator;
    generator.Adopt(new Ostra::Generator(run.generation, parallel_for.Get(), memory.Get()));
    generator->SetOutputDirectory(run.base, run.relative);
    Ostra::Ptr<Ostra::GeneratorSector> sector;
    Ostra::OvGuid guid;
    guid.InitFromString("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA");
    sector.Adopt(new Ostra::GeneratorSector(guid, run.sector_name));
    sector->m_inputSource = Ostra::GeneratorSector::InputSource_Producer;
    sector->m_isClientInputSaveEnabled = 0;
    // A refused sector (its name not a plain file name, said in the log) is no generation.
    run.result = run.record->AddSector(sector) ? generator->Generate(*run.record) : 0;
    return nullptr;
}
} // namespace

// Blocks the caller for the whole run. A null object, a thread that cannot start, a refused sector
// and any generator result other than 1 all give false.
bool generate(NavGeneration *generation, const char *base, const char *relative, const char *sector_name,
              int32_t database, float radius, float height, float slope, float step, float surface,
              float accuracy, float precision, float cell, float sampling, bool /* no effect */) {
    if (!generation) return false;
    Ostra::Ptr<Ostra::GeneratorInputOutput> record;
    record.Adopt(new Ostra::GeneratorInputOutput());
    Ostra::GeneratorParameters &p = record->m_parameters;
    p.m_entityRadius = radius;
    p.m_entityHeight = height;
    p.m_slopeMax = slope;
    p.m_stepMax = step;
    p.m_advanced.m_minConnectedSurface = surface;
    p.m_verticalAccuracy = accuracy;
    p.m_rasterPrecision = precision;
    p.m_cellSize = cell;
    // A negative index wraps: -1 is stored as 4294967295.
    record->m_databaseIndex = uint32_t(database);
    record->m_runOptions.m_doEnableLimitedMemoryMode = 1;
    record->m_runOptions.m_doLogReport = 0;
    // Must be set before the thread starts, since ProduceSectorInputs reads it from there.
    generation->sampling_distance = sampling;

    // The generator runs on a thread of its own while this one waits: its task scheduler allocates
    // through the global operators, which the engine traps on its own threads.
    GeneratorRun run{generation, record.Get(), base, relative, sector_name, 0};
    pthread_t thread;
    if (!Ostra::Os::CreateThread(thread, GeneratorStackSize, run_generator, &run)) return false;
    // The worker uses run and record on this stack, so returning before the join would leave it
    // with dangling pointers. The join also makes its write to result visible here.
    pthread_join(thread, nullptr);
    return run.result == 1;
}

} // namespace navgeneration_api

} // namespace wendral_plugin
