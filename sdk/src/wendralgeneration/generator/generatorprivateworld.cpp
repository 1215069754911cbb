#include "wendralgeneration/generator/generatorprivateworld.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

GeneratorPrivateWorld::GeneratorPrivateWorld(BlobHandler &navMeshElement) {
    m_world = new World(1);
    m_aggregate.Adopt(new BlobAggregate());
    m_navData.Adopt(new NavData());
    if (m_world && m_aggregate && m_navData) {
        m_aggregate->AddBlobHandler(&navMeshElement);
        m_navData->SetBlobAggregate(m_aggregate.Get());
        if (m_navData->Init(m_world->GetDatabase(0)) && m_navData->AddToDatabaseImmediate() &&
            !m_navData->m_navMeshElements.IsEmpty())
            m_element = m_navData->m_navMeshElements[0];
    }
    if (!m_element) OSTRA_LOG_ERROR("Could not postProcess NavMeshElementBlob. Sector can't be built");
}

GeneratorPrivateWorld::~GeneratorPrivateWorld() {
    if (m_navData && m_world) m_navData->RemoveFromDatabaseImmediate();
    m_navData.Reset();
    m_aggregate.Reset();
    delete m_world;
}

Database *GeneratorPrivateWorld::GetDatabase() const {
    return m_world ? m_world->GetDatabase(0) : nullptr;
}

} // namespace Ostra
