#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"

namespace Ostra {

class Database;
class NavData;

// One NavData of a database as the remote viewer lists it.
struct ActiveDataEntryBlob {
    OvGuid m_guid; // the invalid GUID for a NavData without one
    BlobArray<char> m_sectorName;
    BlobArray<char> m_generatorRelativeOutputDirectory;
    u8 m_contentKind = 0; // 0 navmesh, 1 nav graphs, 2 abstract graphs, 255 none of them
    u8 m_padding[3] = {};
};
static_assert(sizeof(ActiveDataEntryBlob) == 36);

// The NavData in a database that have a sector name, in the database's order.
struct ActiveDataBlob {
    u32 m_databaseIndex = 0xFFFFFFFFu;
    BlobArray<ActiveDataEntryBlob> m_entries;
};
static_assert(sizeof(ActiveDataBlob) == 12);

class ActiveDataBlobBuilder final : public BlobBuilder<ActiveDataBlob> {
public:
    explicit ActiveDataBlobBuilder(const Database &database) : m_database(database) {}
    void DoBuild() override;

private:
    const Database &m_database;
};

class ActiveDataEntryBuilder final : public BlobBuilder<ActiveDataEntryBlob> {
public:
    explicit ActiveDataEntryBuilder(const NavData &navData) : m_navData(navData) {}
    void DoBuild() override;

private:
    const NavData &m_navData;
};

} // namespace Ostra
