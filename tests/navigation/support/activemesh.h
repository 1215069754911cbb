// Navigation meshes made visible to queries without the database's update steps: the element is
// inserted, its cells put into the grids and all made active, and the links across cells and
// floors may be made by matching edge ends.
#pragma once

#include "navigation/support/testmesh.h"

#include "wendralruntime/navmesh/navmeshelement.h"

namespace navtest {

// Inserts the image's element (which must outlive it) and makes every cell active; null when the
// database refuses the element.
Ostra::NavMeshElement *InsertActiveElement(Ostra::Database &database, const BlobImage &image);

// Links every link half-edge of the active floors to the half-edge of another active floor that
// runs the other way between the same two points.
void LinkActiveFloors(Ostra::Database &database);

// The floor at an index of a cell's active floors.
Ostra::NavFloor *ActiveFloor(Ostra::Database &database, Ostra::CellPos cell, Ostra::u32 index = 0);

} // namespace navtest
