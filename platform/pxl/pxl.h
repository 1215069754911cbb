#pragma once

// Everything the engine uses of the physics layer.
#include "pxl/pxl_joint.h"
#include "pxl/pxl_joint_types.h"
#include "pxl/pxl_physics.h"
#include "pxl/pxl_query.h"
#include "pxl/pxl_serialization.h"
#include "pxl/pxl_vehicle.h"
