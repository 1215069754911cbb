#include "wendralruntime/database/database.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

namespace Ostra {

Database::~Database() {
    for (NavDataList *list :
         {&m_addRequests, &m_beingAdded, &m_inDatabase, &m_removeRequests, &m_beingRemoved}) {
        for (Ptr<NavData> &navData : *list)
            navData->SetCollectionIndex(-1);
        list->ClearAndRelease();
    }
}

Database::NavDataList *Database::GetNavDataList(i32 status) {
    switch (status) {
    case NavDataStatus_AddRequested:
        return &m_addRequests;
    case NavDataStatus_BeingAdded:
        return &m_beingAdded;
    case NavDataStatus_InDatabase:
        return &m_inDatabase;
    case NavDataStatus_RemoveRequested:
        return &m_removeRequests;
    case NavDataStatus_BeingRemoved:
        return &m_beingRemoved;
    default:
        return nullptr;
    }
}

bool Database::PushNavData(NavDataList &list, NavData *navData) {
    if (!list.PushBack(Ptr<NavData>(navData))) return false;
    navData->SetCollectionIndex(i32(list.GetSize() - 1));
    return true;
}

void Database::RemoveNavData(NavDataList &list, NavData *navData) {
    const i32 index = navData->GetCollectionIndex();
    if (index < 0 || uptr(index) >= list.GetSize() || list[uptr(index)].Get() != navData) return;
    Ptr<NavData> keep(navData); // the list's count goes with the entry
    const uptr last = list.GetSize() - 1;
    if (uptr(index) != last) {
        list[uptr(index)] = list[last];
        list[uptr(index)]->SetCollectionIndex(index);
    }
    list.Resize(last);
    navData->SetCollectionIndex(-1);
}

bool Database::CanAddNavData(const NavData &navData) const {
    if (!HasMetrics()) {
        // The first NavData with a navmesh on its way in decides, the waiting ones before the
        // ones being added.
        for (const NavDataList *list : {&m_addRequests, &m_beingAdded})
            for (const Ptr<NavData> &waiting : *list)
                if (waiting->HasNavMeshElements()) return waiting->IsCompatibleWith(navData);
        return true;
    }
    const BlobCollection *elements = navData.GetNavMeshElementCollection();
    for (uptr i = 0; elements && i < elements->GetCount(); ++i) {
        const auto *blob = static_cast<const NavMeshElementBlob *>(elements->GetHandler(i)->GetBlob());
        if (!blob->m_genParameters.IsCompatibleWith(m_genMetrics)) {
            OSTRA_LOG_ERROR(
                "Difference in generation parameters prevents to load the NavMeshElementBlob with the "
                "data currently in the Database");
            return false;
        }
    }
    return true;
}

} // namespace Ostra
