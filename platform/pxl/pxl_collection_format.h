#pragma once

// The layer's binary collections (README): a header of the magic, the version, the object count and
// a reserved word, then each object as its kind, serial id and byte size before its fields. Joints
// are stored under their concrete type (PxConcreteType), shapes under their geometry type
// (PxGeometryType) and flags as the layer's own flag enums; the reader and the writers share these.
#include "pxl/pxl_foundation.h"

namespace physx::pxl_collection {

constexpr PxU32 kMagic = 0x534c5850; // "PXLS"
// Version 2 carries the joints' parameters; version 1 joints have frames and break force only.
constexpr PxU32 kFirstVersion = 1;
constexpr PxU32 kJointParametersVersion = 2;
constexpr PxU32 kVersion = kJointParametersVersion;
enum Kind : PxU32 { kMaterial = 1, kStatic = 2, kDynamic = 3, kJoint = 4 };

} // namespace physx::pxl_collection
