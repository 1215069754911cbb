/* The engine's tables for what a world holds: unit geometry, scene-graph poses, unit handles,
 * visibility queries and debug lines (`get_engine_api` ids 8, 9, 14, 17, 22 and 23). Plain C;
 * slots are addressed by index and never move. They read live engine objects in place and check
 * no indices: the caller keeps each index below its count. Main thread, or a plug-in thread while
 * the main thread leaves the world alone. */
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Poses are 16 floats, rows x, y and z axis then translation. The records keep their byte layout
 * whatever the compiler's alignment. */
#pragma pack(push, 4)

/* A render mesh, or a physics triangle or convex mesh. */
struct MeshGeometryRecord {
    const void *indices;     /* 0; a convex mesh's index buffer, one byte per index */
    uint32_t triangle_count; /* 8; a convex mesh's polygon count */
    uint32_t index_size;     /* 12; bytes per index */
    const void *vertices;    /* 16 */
    uint32_t vertex_stride;  /* 24 */
    float pose[16];          /* 28 */
    uint32_t vertex_format;  /* 92; render meshes only */
    uint32_t reserved;       /* 96 */
};

struct ShapeSphereRecord {
    float pose[16];
    float radius;
};

struct ShapeCapsuleRecord {
    float pose[16];
    float radius;
    float half_height;
};

struct ShapeBoxRecord {
    float pose[16];
    float half_extents[3];
};

struct HeightFieldRecord {
    uint32_t rows;
    uint32_t columns;
    float row_scale;
    float column_scale;
};

#pragma pack(pop)

/* Id 8. Units, actors and movers are the engine's objects, opaque here. Shape readers fill their
 * record and return true only when shape `shape` of the actor has their geometry; otherwise the
 * record stays as it was. */
struct UnitGeometryApi {
    void *(*scene_graph)(void *unit);
    uint32_t (*unit_reference)(void *unit); /* the unit's own reference */
    uint32_t (*num_meshes)(void *unit);
    void (*mesh_geometry)(void *unit, uint32_t mesh, struct MeshGeometryRecord *record);
    const uint64_t *(*unit_id)(void *unit); /* null for a unit spawned with id 0 */
    uint32_t (*num_actors)(void *unit);
    void *(*actor)(void *unit, uint32_t index); /* null where the actor is not created */
    uint8_t (*actor_flag)(void *actor);         /* non-zero while the actor collides */
    bool (*is_static)(void *actor);
    bool (*is_kinematic)(void *actor);
    uint32_t (*shape_count)(void *actor);
    /* 0 sphere, 1 plane, 2 capsule, 3 box, 4 convex mesh, 5 triangle mesh, 6 height field. */
    int32_t (*shape_geometry_type)(void *actor, uint32_t shape);
    bool (*shape_sphere)(void *actor, uint32_t shape, struct ShapeSphereRecord *record);
    bool (*shape_capsule)(void *actor, uint32_t shape, struct ShapeCapsuleRecord *record);
    bool (*shape_box)(void *actor, uint32_t shape, struct ShapeBoxRecord *record);
    bool (*shape_triangle_mesh)(void *actor, uint32_t shape, struct MeshGeometryRecord *record);
    bool (*shape_convex_mesh)(void *actor, uint32_t shape, struct MeshGeometryRecord *record);
    uint32_t (*convex_polygon_vertex_count)(void *actor, uint32_t shape, uint32_t polygon);
    uint32_t (*convex_polygon_index_base)(void *actor, uint32_t shape, uint32_t polygon);
    bool (*shape_heightfield)(void *actor, uint32_t shape, struct HeightFieldRecord *record);
    /* The world position of the sample at row x, column z. */
    bool (*heightfield_sample)(void *actor, uint32_t shape, float x, float z, float position[3]);
    void *(*mover)(void *unit);               /* the active mover, or null */
    const void *(*mover_filter)(void *mover); /* 16 bytes: groups, then the collides-with mask */
    /* The mover's capsule: radius in the low 32 bits, height in the high 32 bits, as floats. */
    uint64_t (*mover_shape_word)(void *mover);
};

/* Id 9. */
struct SceneGraphApi {
    const float *(*world_pose)(void *scene_graph, int32_t node);
};

/* Id 14. */
struct UnitReferenceApi {
    /* Null for the none reference (0xFFFF) and for a unit that is gone. */
    void *(*unit)(uint32_t reference);
};

/* Id 17. Every slot does nothing and answers 0 for a null world. */
struct WorldVisibilityApi {
    /* The closest hit between the points, seen by the filter {u64 groups, u64 collides-with}
     * (every group when null) and the query type (1 statics, 2 dynamics, else both); writes the
     * hit's position and normal as floats. False without a hit or without physics. */
    bool (*raycast)(void *world, float start_x, float start_y, float start_z, float end_x, float end_y,
                    float end_z, uint32_t query_type, const void *filter, float *position_x,
                    float *position_y, float *position_z, float *normal_x, float *normal_y, float *normal_z);
    bool (*always_true)(void);
    void (*no_op_a)(void);
    void (*no_op_b)(void);
    /* For each of n targets, how many of nine rays from `from` reach it (9 for all without
     * occlusion data); at most 64 targets. */
    void (*occlusion_query)(void *world, const float *from, const float *targets, uint32_t n, uint32_t *out);
    /* One result per pair of 3-float points: 1 visible, 0 occluded. The culler answers at most 128
     * and none without occlusion data; every result it leaves reads 1. */
    void (*has_line_of_sight_many)(void *world, const float *starts, const float *ends, uint32_t n,
                                   uint32_t *results);
};

/* Id 22. */
struct LineRendererApi {
    /* The world's depth-tested line renderer. */
    void *(*line_renderer)(void *world);
};

/* Id 23. A line is 28 bytes: start x, y, z, end x, y, z as floats, then a u32 colour. */
struct LineObjectApi {
    void *(*create)(void *line_renderer);
    void (*destroy)(void *line_renderer, void *line_object);
    /* Sends the lines to the render side; `record` is unused. */
    void (*dispatch)(void *line_renderer, void *line_object, const void *record);
    void (*reset)(void *line_object);
    /* Appends n lines and returns the line storage. */
    void *(*add_lines)(void *line_object, const uint32_t *colors, const float *starts, const float *ends,
                       uint32_t n);
};

#ifdef __cplusplus
}
#endif
