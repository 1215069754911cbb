/*
 * Loads navigation data as a blob aggregate, checks it, and moves it in and out of a Database by
 * request. The Load variants and LoadFromMemory go through TakeLoaded, which installs an aggregate
 * only after IsAggregateSound has passed it; the accessors further down rely on that and cast
 * blobs without testing them again. Adding and removing are driven by m_status, which has to agree
 * with the Database list that holds this object. Both need a loaded aggregate and a database bound
 * through Init, and their Immediate forms also run the database update.
 */
#include "wendralruntime/navdata/navdata.h"

#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"
#include "wendralruntime/navgraph/navgraph.h"

#include "wendralruntime/base/filehandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databasechangeset.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navgrapharrayblobs.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"

#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {

// What an abstract graph blob shares with the rest of the data: its generation parameters at 0
// and its cell box at 40, in a root of 100 bytes.
constexpr u32 AbstractGraphRootSize = 100;
// The box takes 24 bytes from here, so it ends at byte 64, inside the 100-byte root that
// IsAggregateSound demands.
constexpr u32 AbstractGraphCellBoxOffset = 40;

// Copies the first 28 bytes of the blob, which must exist and be at least that long. For loaded
// data the root size test in IsAggregateSound sees to it.
NavMeshGenParameters AbstractGraphParameters(const BlobHandler &handler) {
    NavMeshGenParameters parameters;
    std::memcpy(&parameters, handler.GetBlob(), sizeof(parameters));
    return parameters;
}

CellBox AbstractGraphCellBox(const BlobHandler &handler) {
    CellBox box;
    std::memcpy(&box, static_cast<const u8 *>(handler.GetBlob()) + AbstractGraphCellBoxOffset, sizeof(box));
    return box;
}

// The generation parameters of every element and abstract graph of an aggregate.
template <typename Visit> bool ForEachParameterSet(const NavData &navData, Visit visit) {
    // Stops with false at the first set that visit rejects. Data with no elements and no abstract
    // graphs gives true, since there was nothing to reject.
    if (const BlobCollection *elements = navData.GetNavMeshElementCollection())
        for (uptr i = 0; i < elements->GetCount(); ++i)
            if (!visit(static_cast<const NavMeshElementBlob *>(elements->GetHandler(i)->GetBlob())
                           ->m_genParameters))
                return false;
    if (const BlobCollection *graphs = navData.GetAbstractGraphCollection())
        for (uptr i = 0; i < graphs->GetCount(); ++i)
            if (!visit(AbstractGraphParameters(*graphs->GetHandler(i)))) return false;
    return true;
}

} // namespace

// Both types are copied straight out of blob bytes, so a change of size here would no longer match
// the layout of the data.
static_assert(sizeof(NavMeshGenParameters) == 28);
static_assert(sizeof(CellBox) == 24);

NavData::NavData() {
    Init(nullptr);
}

// Stops at the first damaged blob and leaves its index and type in m_loadError. Only the three
// types tested below are looked into; a blob of another type passes as it is.
bool NavData::IsAggregateSound(const BlobAggregate &aggregate, const char *source) {
    // Blob indices count through the collections in order, as the file lists them by type.
    u32 index = 0;
    // The index is raised in the inner loop and not reset between collections. With collections of
    // 2 and 3 blobs, the second blob of the second collection is reported as blob 3.
    for (uptr c = 0; c < aggregate.GetCollectionCount(); ++c) {
        const BlobCollection *collection = aggregate.GetCollection(c);
        for (uptr h = 0; h < collection->GetCount(); ++h, ++index) {
            const BlobHandler *handler = collection->GetHandler(h);
            const u32 size = handler->GetDeepSize();
            bool sound = true;
            // Each branch first makes sure that there is a blob. For elements and abstract graphs
            // the size is then compared with the root, so that the deeper check does not read root
            // fields past the end of a short blob.
            if (collection->GetBlobTypeId() == NavMeshElementBlobId)
                sound =
                    handler->GetBlob() && size >= sizeof(NavMeshElementBlob) &&
                    static_cast<const NavMeshElementBlob *>(handler->GetBlob())->IsStructurallySound(size);
            else if (collection->GetBlobTypeId() == NavGraphBlobId)
                sound =
                    handler->GetBlob() &&
                    NavGraph::IsBlobConsistent(*static_cast<const NavGraphBlob *>(handler->GetBlob()), size);
            else if (collection->GetBlobTypeId() == AbstractGraphBlobId)
                sound = handler->GetBlob() && size >= AbstractGraphRootSize &&
                        static_cast<const AbstractGraphBlob *>(handler->GetBlob())->IsConsistent(size);
            if (!sound) {
                OSTRA_LOG_ERROR("NavData %s refused: blob %u (type %u) is damaged", source, index,
                                collection->GetBlobTypeId());
                std::snprintf(m_loadError, sizeof m_loadError, "navigation blob %u (type %u) is damaged",
                              index, collection->GetBlobTypeId());
                return false;
            }
        }
    }
    return true;
}

// Common end of the loading methods, with read as the result of the aggregate's own load. On
// failure the aggregate held before stays in place and only m_loadError changes.
bool NavData::TakeLoaded(BlobAggregate &aggregate, bool read, const char *source) {
    if (!read) {
        // The aggregate's own message is preferred; the fixed text stands in when it left none.
        std::snprintf(m_loadError, sizeof m_loadError, "%s",
                      aggregate.GetLoadError()[0] ? aggregate.GetLoadError() : "it could not be opened");
        return false;
    }
    // On refusal IsAggregateSound has already written m_loadError, so nothing is added here.
    if (!IsAggregateSound(aggregate, source)) return false;
    m_loadError[0] = 0;
    SetBlobAggregate(&aggregate);
    return true;
}

bool NavData::Load(const char *fileName, FileOpener *opener) {
    DefaultFileOpener defaultOpener;
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!aggregate) return false;
    // LoadFromFile runs while the arguments are evaluated, so the aggregate is already filled when
    // TakeLoaded looks at it. The name serves only for the log, where a null one becomes an empty
    // string.
    return TakeLoaded(*aggregate, aggregate->LoadFromFile(fileName, opener ? opener : &defaultOpener),
                      fileName ? fileName : "");
}

bool NavData::Load(File *file) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!aggregate) return false;
    return TakeLoaded(*aggregate, aggregate->Load(file), "file");
}

bool NavData::LoadFromMemory(void *image, u64 imageSize) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    if (!aggregate) return false;
    return TakeLoaded(*aggregate, aggregate->LoadFromMemory(image, imageSize, 0), "image");
}

// Installs the aggregate and derives the cell box and the sector descriptor from it. The casts
// below do no checks of their own, so the blobs must already be sound. With neither elements nor
// abstract graphs the box keeps its value; ComputeCellBoxFromNavGraphs can build one from the
// graphs instead.
void NavData::SetBlobAggregate(BlobAggregate *aggregate) {
    m_aggregate = aggregate;
    if (const BlobCollection *elements = GetNavMeshElementCollection(); elements && elements->GetCount()) {
        m_cellBox = CellBox();
        for (uptr i = 0; i < elements->GetCount(); ++i)
            WidenCellBox(
                m_cellBox,
                static_cast<const NavMeshElementBlob *>(elements->GetHandler(i)->GetBlob())->m_cellBox);
    }
    if (const BlobCollection *graphs = GetAbstractGraphCollection(); graphs && graphs->GetCount()) {
        // The box starts afresh here, so when abstract graphs are present it covers them and not
        // the elements.
        m_cellBox = CellBox();
        for (uptr i = 0; i < graphs->GetCount(); ++i)
            WidenCellBox(m_cellBox, AbstractGraphCellBox(*graphs->GetHandler(i)));
    }
    const BlobCollection *sectors = Collection(SectorDescriptorBlobId);
    // The descriptor is read only when there is exactly one; with none or several,
    // m_sectorDescriptor keeps what it had.
    if (sectors && sectors->GetCount() == 1) {
        const BlobHandler *handler = sectors->GetHandler(0);
        BlobFieldsMapping mapping;
        m_sectorDescriptor.FillBlobFieldsMapping(mapping);
        mapping.ReadFromBlob(*static_cast<const BlobFieldArray *>(handler->GetBlob()),
                             handler->GetDeepSize());
    }
}

// Binds the data to a database, or unbinds it when given null. This is allowed while the data is
// outside the database or merely waiting to be added; in the later states it returns false and
// changes nothing.
bool NavData::Init(Database *database) {
    if (m_database) {
        switch (m_status) {
        case NavDataStatus_NotInDatabase:
            break;
        case NavDataStatus_AddRequested:
            // The pending request has to leave the old database's list before m_database is
            // overwritten, or that list would go on holding an object bound elsewhere.
            Database::RemoveNavData(m_database->m_addRequests, this);
            break;
        case NavDataStatus_BeingAdded:
        case NavDataStatus_InDatabase:
        case NavDataStatus_RemoveRequested:
        case NavDataStatus_BeingRemoved:
            if (database == m_database)
                OSTRA_LOG_ERROR("this NavData is already initialized with this database");
            else
                OSTRA_LOG_ERROR("this NavData is already initialized with an another database");
            return false;
        default:
            OSTRA_LOG_ERROR("Unknown status. should never happen");
            return false;
        }
    }
    m_database = database;
    m_world = database ? database->GetWorld() : nullptr;
    m_status = NavDataStatus_NotInDatabase;
    return true;
}

// Callers use m_database without a null test of their own, so they must return when this gives
// false.
bool NavData::CheckLoadedAndBound() const {
    if (!m_aggregate) {
        OSTRA_LOG_ERROR("You must load memory of navdata before calling this function");
        return false;
    }
    if (!m_database) {
        OSTRA_LOG_ERROR("You must initialize the NavData before calling this function");
        return false;
    }
    return true;
}

// Files a request and does not wait for it. True means that the data is in the database or on its
// way in, not that it has arrived.
bool NavData::AddToDatabase() {
    if (!CheckLoadedAndBound()) return false;
    switch (m_status) {
    case NavDataStatus_NotInDatabase:
        // The status changes only after the database has agreed and the push has worked, so a
        // refused object stays NotInDatabase and may be tried again.
        if (!m_database->CanAddNavData(*this) || !Database::PushNavData(m_database->m_addRequests, this))
            return false;
        m_status = NavDataStatus_AddRequested;
        return true;
    case NavDataStatus_AddRequested:
        OSTRA_LOG_WARNING("NavData is already waiting to be add to the Database");
        return true;
    case NavDataStatus_BeingAdded:
        OSTRA_LOG_WARNING("NavData is already beeing added to the Database");
        return true;
    case NavDataStatus_InDatabase:
        OSTRA_LOG_WARNING("NavData has already been added the Database");
        return true;
    case NavDataStatus_RemoveRequested:
        OSTRA_LOG_WARNING(
            "You are asking for adding A NavData to the database, but this NavData has not been "
            "removed yet. Remove request is canceled, NavData will remains in the Database");
        // The data has not left the database yet, so cancelling only moves it back from
        // m_removeRequests to m_inDatabase; it need not pass through the add requests again.
        Database::RemoveNavData(m_database->m_removeRequests, this);
        Database::PushNavData(m_database->m_inDatabase, this);
        m_status = NavDataStatus_InDatabase;
        return true;
    case NavDataStatus_BeingRemoved:
        OSTRA_LOG_ERROR("You cannot add a NavData in a Database while it is beeing removed.");
        return false;
    default:
        OSTRA_LOG_ERROR("Unknown status. should never happen");
        return false;
    }
}

// The counterpart of AddToDatabase. True also covers data that was not in the database to begin
// with, while data in the middle of being added is refused.
bool NavData::RemoveFromDatabase() {
    if (!CheckLoadedAndBound()) return false;
    switch (m_status) {
    case NavDataStatus_NotInDatabase:
        OSTRA_LOG_WARNING("NavData has not been added to the Database, it cannot be removed !");
        return true;
    case NavDataStatus_AddRequested:
        OSTRA_LOG_WARNING(
            "You are asking for removing a NavData from the database, but this NavData has not been "
            "added yet. add request is canceled, NavData won't be added to the Database");
        // A waiting add is just dropped, and the data is NotInDatabase at once without any update.
        Database::RemoveNavData(m_database->m_addRequests, this);
        m_status = NavDataStatus_NotInDatabase;
        return true;
    case NavDataStatus_BeingAdded:
        OSTRA_LOG_ERROR("You cannot remove a NavData from a Database while it is beeing added.");
        return false;
    case NavDataStatus_InDatabase:
        // Moves the object from one list to the other together with its status; Init and
        // AddToDatabase pick the list to clean up by the status alone.
        Database::RemoveNavData(m_database->m_inDatabase, this);
        Database::PushNavData(m_database->m_removeRequests, this);
        m_status = NavDataStatus_RemoveRequested;
        return true;
    case NavDataStatus_RemoveRequested:
        OSTRA_LOG_WARNING("NavData is already waiting to be removed from the Database");
        return true;
    case NavDataStatus_BeingRemoved:
        OSTRA_LOG_WARNING("NavData is already beeing removed from the Database");
        return true;
    default:
        OSTRA_LOG_ERROR("Unknown status. should never happen");
        return false;
    }
}

bool NavData::AddToDatabaseImmediate() {
    if (!AddToDatabase()) return false;
    m_database->UpdateNavDataImmediate();
    // AddToDatabase returning true only shows that the request stands, so the outcome is read from
    // the status after the update. The two removal states count as well, because a removal is
    // requested only for data that is already in the database.
    return m_status == NavDataStatus_InDatabase || m_status == NavDataStatus_RemoveRequested ||
           m_status == NavDataStatus_BeingRemoved;
}

bool NavData::RemoveFromDatabaseImmediate() {
    if (!RemoveFromDatabase()) return false;
    m_database->UpdateNavDataImmediate();
    // True tells that the request was accepted and an update was run; the resulting status is left
    // for the caller to look at.
    return true;
}

// Starts from a default box and skips null entries, so without any graph the default box is the
// result.
void NavData::ComputeCellBoxFromNavGraphs() {
    m_cellBox = CellBox();
    for (NavGraph *graph : m_navGraphs)
        if (graph) WidenCellBox(m_cellBox, graph->m_cellBox);
}

// NavGraphs can be added only to data with no elements, no abstract graphs and no collection
// index; -1 stands for data not yet added to a world.
bool NavData::CanAddNavGraph() const {
    if (HasNavMeshElements()) {
        OSTRA_LOG_ERROR(
            "You cannot add a navGraph to a NavData that already contains at least one NavMeshElement.");
        return false;
    }
    const BlobCollection *graphs = GetAbstractGraphCollection();
    if (graphs && graphs->GetCount()) {
        OSTRA_LOG_ERROR("You cannot add a navGraph to a NavData that already contains at least one "
                        "AbstractGraphElement.");
        return false;
    }
    if (m_collectionIndex != -1) {
        OSTRA_LOG_ERROR("You cannot add a navGraph to a navData that has been added to world");
        return false;
    }
    return true;
}

BlobHandler *NavData::NewNavGraphBlobHandler() {
    return new TypedBlobHandler<NavGraphBlob>();
}

// Saving also changes this object: the sector takes its name from the file, and the aggregate may
// gain a descriptor blob that stays in it afterwards.
bool NavData::Save(const char *fileName, FileOpener *opener, u32 targetEndianness) {
    if (!m_aggregate) {
        OSTRA_LOG_WARNING("No NavData to be saved in file [%s]", fileName ? fileName : "");
        return false;
    }
    DefaultFileOpener defaultOpener;
    FileHandler handler;
    File *file = handler.OpenForWrite(fileName, opener ? opener : &defaultOpener, true);
    if (!file) return false;
    String sectorName = String::GetFileName(fileName);
    String::RemoveExtension(sectorName);
    m_sectorDescriptor.m_sectorName = sectorName;
    // Adding one only when none exists keeps repeated saves from piling up descriptors, which
    // SetBlobAggregate would then ignore. An aggregate that already has one is written with it as
    // it stands.
    if (!Collection(SectorDescriptorBlobId)) {
        Ptr<BlobHandler> sector;
        sector.Adopt(new TypedBlobHandler<SectorDescriptorBlob>());
        SectorDescriptorBlobBuilder builder(m_sectorDescriptor);
        // If the descriptor cannot be built, the save goes on without it.
        if (sector && builder.Build(*sector)) m_aggregate->AddBlobHandler(sector.Get());
    }
    return m_aggregate->Save(file, targetEndianness);
}

// Compares each parameter set of this data with each one of the other and stops at the first
// difference. With 2 sets here and 3 there, that is up to 6 comparisons. If either side has no
// sets, the two count as compatible.
bool NavData::IsCompatibleWith(const NavData &other) const {
    return ForEachParameterSet(*this, [&other](const NavMeshGenParameters &mine) {
        return ForEachParameterSet(other,
                                   [&mine](const NavMeshGenParameters &theirs) { return mine == theirs; });
    });
}

bool NavData::HasNavMeshElements() const {
    const BlobCollection *elements = GetNavMeshElementCollection();
    return elements && elements->GetCount() != 0;
}

// The main element is the first with exactly one GUID. For elements with 2, 1 and 1 GUIDs the
// result is 1; without such an element, or without a collection, it is -1.
i32 NavData::GetMainNavMeshElementIndex() const {
    const BlobCollection *elements = GetNavMeshElementCollection();
    for (uptr i = 0; elements && i < elements->GetCount(); ++i)
        if (static_cast<const NavMeshElementBlob *>(elements->GetHandler(i)->GetBlob())->m_guids.GetCount() ==
            1)
            return i32(i);
    return -1;
}

// On false guid is left untouched. Reading the first value needs no further test, since the chosen
// element holds exactly one GUID.
bool NavData::GetMainGuid(OvGuid &guid) const {
    const i32 index = GetMainNavMeshElementIndex();
    if (index < 0) return false;
    guid = static_cast<const NavMeshElementBlob *>(
               GetNavMeshElementCollection()->GetHandler(uptr(index))->GetBlob())
               ->m_guids.GetValues()[0];
    return true;
}

// A state of 0 means that nothing is waiting, so only SendKind_Everything gets past this test.
void NavData::DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) {
    if (m_visualDebugSendState == 0 && sendKind != SendKind_Everything) return;
    const BlobCollection *graphs = GetNavGraphCollection();
    if (server && graphs && graphs->GetCount()) {
        // The graphs themselves go out in state 1 or when everything is asked for; in another
        // nonzero state only the link information below is sent.
        if (m_visualDebugSendState == 1 || sendKind == SendKind_Everything) {
            NavGraphArrayBuilder array(m_registryIndex, m_database ? m_database->m_databaseIndex : 0, graphs);
            server->BuildAndSend(array);
        }
        NavGraphArrayLinkInfoBlobBuilder links(m_registryIndex);
        server->BuildAndSend(links);
    }
    // The state is cleared even when there was no server or no graph to send, so a waiting send is
    // not kept for a later call.
    m_visualDebugSendState = 0;
}

} // namespace Ostra
