/*
 * Loads generated elements into a temporary world by one shared path: the blob handler goes into
 * an aggregate, the aggregate into a NavData, and the NavData into the world's database. The
 * constructor brings in the main element, and neighbours can come and go around it while it stays.
 * The destructor takes the data out again before it deletes the world.
 */
#include "wendralgeneration/generator/generatorprivateworld.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

Ptr<NavData> GeneratorPrivateWorld::Load(World &world, BlobHandler &navMeshElement) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    Ptr<NavData> navData;
    navData.Adopt(new NavData());
    if (!aggregate || !navData) return Ptr<NavData>();
    aggregate->AddBlobHandler(&navMeshElement);
    navData->SetBlobAggregate(aggregate.Get());
    if (!navData->Init(world.GetDatabase(0)) || !navData->AddToDatabaseImmediate()) return Ptr<NavData>();
    // Being accepted by the database does not prove that an element came in. Data without one is
    // withdrawn here, so a non-null result has an entry 0, which the constructor reads unchecked.
    if (navData->m_navMeshElements.IsEmpty()) {
        navData->RemoveFromDatabaseImmediate();
        return Ptr<NavData>();
    }
    return navData;
}

GeneratorPrivateWorld::GeneratorPrivateWorld(BlobHandler &navMeshElement,
                                             const Array<OvGuid> *loadedSectors) {
    m_world = new World(1);
    for (uptr i = 0; m_world && loadedSectors && i < loadedSectors->GetSize(); ++i)
        m_world->GetDatabase(0)->m_navMeshElementManager->AddActiveGuid((*loadedSectors)[i]);
    if (m_world) m_navData = Load(*m_world, navMeshElement);
    if (m_navData) m_element = m_navData->m_navMeshElements[0];
    if (!m_element) OSTRA_LOG_ERROR("Could not postProcess NavMeshElementBlob. Sector can't be built");
}

GeneratorPrivateWorld::~GeneratorPrivateWorld() {
    RemoveNeighbourElements();
    // Removal acts on the world's database, so the world has to be deleted last.
    if (m_navData) m_navData->RemoveFromDatabaseImmediate();
    m_navData.Reset();
    delete m_world;
}

bool GeneratorPrivateWorld::AddNeighbourElement(BlobHandler &navMeshElement) {
    Ptr<NavData> navData = m_world ? Load(*m_world, navMeshElement) : Ptr<NavData>();
    return navData && m_neighbours.PushBack(navData);
}

void GeneratorPrivateWorld::RemoveNeighbourElements() {
    // Goes from the last added to the first: three neighbours leave as 2, 1, 0. An empty list
    // skips the loop.
    for (uptr i = m_neighbours.GetSize(); i-- > 0;)
        m_neighbours[i]->RemoveFromDatabaseImmediate();
    m_neighbours.ClearAndRelease();
}

Database *GeneratorPrivateWorld::GetDatabase() const {
    return m_world ? m_world->GetDatabase(0) : nullptr;
}

} // namespace Ostra
