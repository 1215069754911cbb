#pragma once

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/navdata/sectordescriptor.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

// A unit of navigation data of a database: its blob aggregate and what was read from it. Taking it
// out of its database is the owner's business; destruction only releases what it holds (the texts,
// then the arrays' storage, then the aggregate).
class NavData : public WorldElement {
public:
    static constexpr u32 Type = 8;

    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "NavData"; }

    Ptr<BlobAggregate> m_aggregate;
    Array<void *> m_navMeshElements;
    Array<void *> m_navGraphs;
    Array<void *> m_abstractGraphs;
    i32 m_cellBox[4] = {0, 0, -1, -1};
    SectorDescriptor m_sectorDescriptor;
    u32 m_visualDebugSendState = 0;
};

} // namespace Ostra
