// C API family 8 (development build with the generator): a script pushes units' geometry, loose
// triangles, seed points and tag volumes into a generation object, each with the navtag current
// then, and runs the navigation-mesh generator over them into output files. The object is the
// generator's input producer; input is in engine coordinates, and no world transform applies.
#pragma once

#include "nav_tag_data.h"

#include "application/plugin/unit_api.h"
#include "wendralgeneration/input/clientinputtagvolume.h"
#include "wendralgeneration/input/generatorinputproducer.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

#include <cstdint>

namespace wendral_plugin {

struct NavGenerationTriangleBatch : Ostra::HeapAllocated {
    Ostra::Array<Ostra::Vec3f> points; // three per triangle
    Ostra::DynamicNavTag navtag;
};

// Where unit geometry goes, triangle by triangle.
struct TriangleSink {
    void *context;
    void (*triangle)(void *context, const Ostra::Vec3f &a, const Ostra::Vec3f &b, const Ostra::Vec3f &c);
};

// The unit's triangles through the engine's geometry table: physics shapes of the actors that pass
// the table's tests, and render meshes, as the flags ask. `sampling` is the height fields' sampling
// distance.
void emit_unit_triangles(const UnitGeometryApi &api, void *unit, bool physics, bool render, float sampling,
                         const TriangleSink &sink);
// IEEE 754 half precision to single.
float half_to_float(uint16_t half);

class NavGeneration final : public Ostra::GeneratorInputProducer {
public:
    struct UnitEntry {
        Ostra::DynamicNavTag navtag;
        void *unit;
        bool physics;
        bool render;
    };

    NavGeneration();
    ~NavGeneration() override;

    bool ProduceSectorInputs(Ostra::GeneratorSector &sector, Ostra::ClientInputConsumer &consumer) override;

    Ostra::DynamicNavTag current_navtag;
    Ostra::Array<UnitEntry> units;
    Ostra::Array<Ostra::Vec3f> seed_points;
    Ostra::Array<Ostra::ClientInputTagVolume> tag_volumes;
    Ostra::Array<NavGenerationTriangleBatch *> batches;
    float sampling_distance = 1.0f;
};

namespace navgeneration_api {
NavGeneration *create();
void destroy(NavGeneration *generation);
void set_current_navtag(NavGeneration *generation, const NavTagData *navtag);
void reset_current_navtag(NavGeneration *generation);
void push_meshes_fromunit(NavGeneration *generation, void *unit, bool physics, bool render);
void push_seed_point(NavGeneration *generation, const float *point);
void begin_push_triangle(NavGeneration *generation);
void push_triangle(NavGeneration *generation, const float *a, const float *b, const float *c);
void push_tagvolume_fromvolume(NavGeneration *generation, const float *points, uint32_t count, float bottom,
                               float top, const NavTagData *navtag);
// Texts: the base and relative output folders and the sector's name; the integer goes into the
// record's database index; the numbers are entity radius, entity height, slope max, step max,
// minimum connected surface, vertical accuracy, raster precision, cell size and height-field
// sampling distance. True when the generator succeeded.
bool generate(NavGeneration *generation, const char *base, const char *relative, const char *sector,
              int32_t database, float radius, float height, float slope, float step, float surface,
              float accuracy, float precision, float cell, float sampling, bool unused);
} // namespace navgeneration_api

} // namespace wendral_plugin
