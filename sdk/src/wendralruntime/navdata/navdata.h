#pragma once

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navdata/sectordescriptor.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

class AbstractGraph;
class NavGraph;
class NavMeshElement;

class Database;
class File;
class FileOpener;

enum NavDataStatus : i32 {
    NavDataStatus_NotInDatabase = 0,
    NavDataStatus_AddRequested = 1,
    NavDataStatus_BeingAdded = 2,
    NavDataStatus_InDatabase = 3,
    NavDataStatus_RemoveRequested = 4,
    NavDataStatus_BeingRemoved = 5,
};

// The unit in which navigation data enters and leaves a database: one blob aggregate (a ".NavData"
// file or a memory image) and what the database builds from it. Bound to one database, it asks to
// be added or removed; the database carries the request out in its next update, or at once.
class NavData : public WorldElement {
public:
    static constexpr u32 Type = 8;
    // Collections of the aggregate by blob type id.
    static constexpr BlobTypeId NavMeshElementBlobId = 1;
    static constexpr BlobTypeId NavGraphBlobId = 2;
    static constexpr BlobTypeId SectorDescriptorBlobId = 14;
    static constexpr BlobTypeId AbstractGraphBlobId = 18;

    NavData();
    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "NavData"; }
    // Sends the nav graphs and their links while they are pending, or everything for kind 2.
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;

    // Reads a ".NavData" file (through a default opener when none is given) or a memory image that
    // must outlive the NavData. Every blob is checked against its size before it is installed;
    // bad data is refused with an error naming the source and the blob, and the previous
    // aggregate stays.
    bool Load(const char *fileName, FileOpener *opener = nullptr);
    bool Load(File *file);
    bool LoadFromMemory(void *image, u64 imageSize);
    // What the last load that failed found wrong with the data, for a caller to report with the
    // data's name (the release build logs nothing of its own); empty after a load that worked.
    const char *GetLoadError() const { return m_loadError; }
    // Installs an aggregate: the cell box of its elements (then of its abstract graphs, which
    // replace it) and the sector fields of its one sector descriptor.
    void SetBlobAggregate(BlobAggregate *aggregate);

    // Binds to a database (or none) and takes its world; refused while a request is under way.
    bool Init(Database *database);
    bool AddToDatabase();
    bool RemoveFromDatabase();
    // The same, then the database's immediate update.
    bool AddToDatabaseImmediate();
    bool RemoveFromDatabaseImmediate();

    // Whether a nav graph may be built in place: not beside navmesh elements or abstract graphs, and
    // not while the NavData sits in a list of its database. Logs the refusal.
    bool CanAddNavGraph() const;
    // Builds a NavGraphBlob with the builder (anything with Build(BlobHandler &), such as the nav-graph
    // blob builder) into the aggregate, creating the aggregate when there is none.
    template <typename Builder> bool AddNavGraph(Builder &builder) {
        if (!CanAddNavGraph()) return false;
        if (!m_aggregate) m_aggregate.Adopt(new BlobAggregate());
        Ptr<BlobHandler> handler;
        handler.Adopt(NewNavGraphBlobHandler());
        if (!m_aggregate || !handler || !builder.Build(*handler)) return false;
        m_aggregate->AddBlobHandler(handler.Get());
        return true;
    }

    // Writes the aggregate, naming the sector after the file and adding a sector descriptor blob
    // when there is none.
    bool Save(const char *fileName, FileOpener *opener = nullptr, u32 targetEndianness = 0);
    // Every generation-parameter set of this NavData's elements and abstract graphs equals every
    // one of the other's.
    bool IsCompatibleWith(const NavData &other) const;

    Database *GetDatabase() const { return m_database; }
    i32 GetStatus() const { return m_status; }
    void SetStatus(i32 status) { m_status = status; }
    BlobAggregate *GetBlobAggregate() const { return m_aggregate.Get(); }
    BlobCollection *GetNavMeshElementCollection() const { return Collection(NavMeshElementBlobId); }
    BlobCollection *GetNavGraphCollection() const { return Collection(NavGraphBlobId); }
    BlobCollection *GetAbstractGraphCollection() const { return Collection(AbstractGraphBlobId); }
    bool HasNavMeshElements() const;
    // The first element whose GUID list holds exactly one GUID; -1 when none.
    i32 GetMainNavMeshElementIndex() const;
    // That element's GUID; false when there is none.
    bool GetMainGuid(OvGuid &guid) const;
    const CellBox &GetCellBox() const { return m_cellBox; }
    // The union of the cell boxes of the inserted nav graphs.
    void ComputeCellBoxFromNavGraphs();
    const String &GetSectorName() const { return m_sectorDescriptor.m_sectorName; }
    const String &GetGeneratorRelativeOutputDirectory() const {
        return m_sectorDescriptor.m_generatorRelativeOutputDirectory;
    }
    // 0 nothing pending, 1 nav graphs and links to send, 2 links to send.
    u32 m_visualDebugSendState = 0;

    Array<NavMeshElement *> m_navMeshElements; // null where an insertion failed
    Array<NavGraph *> m_navGraphs;             // null where an insertion failed
    Array<AbstractGraph *> m_abstractGraphs;   // null where an insertion failed
    SectorDescriptor m_sectorDescriptor;

private:
    BlobCollection *Collection(BlobTypeId id) const {
        return m_aggregate ? m_aggregate->FindCollection(id) : nullptr;
    }
    // Checks every blob that is read in place; logs the first fault, naming the source.
    bool IsAggregateSound(const BlobAggregate &aggregate, const char *source);
    // Installs the aggregate when it was read and is sound, else keeps what went wrong.
    bool TakeLoaded(BlobAggregate &aggregate, bool read, const char *source);
    bool CheckLoadedAndBound() const;
    static BlobHandler *NewNavGraphBlobHandler();

    Database *m_database = nullptr;
    i32 m_status = NavDataStatus_NotInDatabase;
    Ptr<BlobAggregate> m_aggregate;
    CellBox m_cellBox;
    char m_loadError[160] = "";
};

} // namespace Ostra
