#include "application/unit/unit_physics_records.h"

#include "foundation/io/input_archive.h"
#include "foundation/resource/scene/geometry_records.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

namespace {

// The smallest stored size of each record, against which element counts are checked.
enum : u64 {
    SHAPE_BYTES = 4 + 4 + 4 + 64 + 4 + 4,
    WHEEL_BYTES = 4 + 4 + 48 + 28 + 4 + 44,
};

} // namespace

void ActorResource::Shape::serialize(InputArchive &archive) {
    archive.read(type);
    // The type decides what follows: anything else would misread the rest of the resource.
    TW_ASSERT(type <= SHAPE_HEIGHT_FIELD, "%s", "");
    archive.read(shape_template);
    archive.read(material_template);
    archive.read(&local_pose, sizeof(local_pose));
    archive.read(cooked);
    archive.read(value);
    switch (type) {
    case SHAPE_SPHERE:
        archive.read(geometry.radius);
        break;
    case SHAPE_BOX:
        archive.read(&geometry.half_extents, sizeof(geometry.half_extents));
        break;
    case SHAPE_CAPSULE:
        archive.read(geometry.capsule.radius);
        archive.read(geometry.capsule.half_height);
        break;
    case SHAPE_HEIGHT_FIELD: {
        HeightField &h = geometry.height_field;
        // Rows are stored before columns.
        archive.read(h.rows);
        archive.read(h.columns);
        archive.read(h.height_scale);
        archive.read(h.row_scale);
        archive.read(h.column_scale);
        archive.read(h.flags);
        break;
    }
    default: // meshes come whole from the cooked data
        break;
    }
}

void ActorResource::serialize(InputArchive &archive) {
    archive.read(name);
    archive.read(actor_template);
    archive.read(node);
    archive.read(template_override);
    shapes.resize(read_count(archive, SHAPE_BYTES));
    for (Shape &s : shapes)
        s.serialize(archive);
    archive.read(&values, sizeof(values));
    archive.read(flag);
}

u32 JointDesc::type_words(u32 type) {
    switch (type) {
    case 0:
        return 15;
    case 1:
        return 7;
    case 5:
        return 5;
    default:
        return 0;
    }
}

void JointDesc::serialize(InputArchive &archive) {
    archive.read(name);
    archive.read(flag);
    archive.read(first_actor);
    archive.read(second_actor);
    archive.read(&first_x_axis, sizeof(first_x_axis));
    archive.read(&second_x_axis, sizeof(second_x_axis));
    archive.read(&first_y_axis, sizeof(first_y_axis));
    archive.read(&second_y_axis, sizeof(second_y_axis));
    archive.read(&vector, sizeof(vector));
    archive.read(&first_position, sizeof(first_position));
    archive.read(&second_position, sizeof(second_position));
    archive.read(&values, sizeof(values));
    archive.read(type);
    TW_ASSERT(type <= MAX_TYPE, "%s", "");
    for (u32 &w : type_data)
        w = 0;
    archive.read(type_data, 4 * type_words(type));
}

void MoverDesc::serialize(InputArchive &archive) {
    archive.read(name);
    archive.read(height);
    archive.read(radius);
    archive.read(collision_filter);
    archive.read(slope_limit);
    archive.read(actor_collision_event);
    archive.read(mover_collision_event);
}

void VehicleResource::Wheel::serialize(InputArchive &archive) {
    archive.read(value);
    archive.read(pairs);
    archive.read(&values, sizeof(values));
    archive.read(&first_block, sizeof(first_block));
    archive.read(first_block_list);
    archive.read(&second_block, sizeof(second_block));
}

void VehicleResource::serialize(InputArchive &archive) {
    archive.read(flag);
    archive.read(&values, sizeof(values));
    archive.read(value);
    archive.read(first_block_head);
    archive.read(first_block_pairs);
    archive.read(&first_block_tail, sizeof(first_block_tail));
    archive.read(&more_values, sizeof(more_values));
    mover.serialize(archive);
    archive.read(second_flag);
    archive.read(&values_before_list, sizeof(values_before_list));
    archive.read(list);
    archive.read(&values_after_list, sizeof(values_after_list));
    archive.read(&blocks, sizeof(blocks));
    archive.read(pairs);
    wheels.resize(read_count(archive, WHEEL_BYTES));
    for (Wheel &w : wheels)
        w.serialize(archive);
}

} // namespace tarrowen
