#include "wendralruntime/world/tagvolume.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

bool TagVolume::CheckStatus(u32 expected) const {
    if (m_status == expected) return true;
    OSTRA_LOG_ERROR("Error in TagVolume status management");
    return false;
}

void TagVolume::AddToWorld(World *world) {
    if (!world || m_world) return;
    m_world = world;
    m_dbData.SetWorld(world);
    m_status = TagVolumeStatus_ToBeIntegrated;
    m_world->m_tagVolumesToIntegrate.PushBack(Ptr<TagVolume>(this));
}

void TagVolume::LeaveWorld() {
    m_status = TagVolumeStatus_NotIntegrated;
    m_removalRequested = false;
    m_dbData.Release();
    m_world = nullptr;
}

void TagVolume::RequestRemoval() {
    if (!m_world) return;
    Ptr<TagVolume> keep(this);
    switch (m_status) {
    case TagVolumeStatus_ToBeIntegrated:
        World::TakeTagVolume(m_world->m_tagVolumesToIntegrate, this);
        LeaveWorld();
        break;
    case TagVolumeStatus_Integrated:
        World::TakeTagVolume(m_world->m_integratedTagVolumes, this);
        m_world->m_tagVolumesToDeIntegrate.PushBack(Ptr<TagVolume>(this));
        m_status = TagVolumeStatus_ToBeDeIntegrated;
        m_removalRequested = true;
        break;
    default:
        m_removalRequested = true;
        break;
    }
}

void TagVolume::OnIntegrationStart() {
    if (CheckStatus(TagVolumeStatus_ToBeIntegrated)) m_status = TagVolumeStatus_IntegrationInProcess;
}

void TagVolume::OnDeIntegrationStart() {
    if (CheckStatus(TagVolumeStatus_ToBeDeIntegrated)) m_status = TagVolumeStatus_DeIntegrationInProcess;
}

void TagVolume::OnIntegrationEnd() {
    if (!CheckStatus(TagVolumeStatus_IntegrationInProcess)) return;
    Ptr<TagVolume> keep(this);
    World::TakeTagVolume(m_world->m_tagVolumesToIntegrate, this);
    if (m_removalRequested) {
        m_status = TagVolumeStatus_ToBeDeIntegrated;
        m_world->m_tagVolumesToDeIntegrate.PushBack(Ptr<TagVolume>(this));
    } else {
        m_status = TagVolumeStatus_Integrated;
        m_world->m_integratedTagVolumes.PushBack(Ptr<TagVolume>(this));
    }
}

void TagVolume::OnIntegrationCancel() {
    if (!CheckStatus(TagVolumeStatus_IntegrationInProcess)) return;
    Ptr<TagVolume> keep(this);
    if (!m_removalRequested) {
        m_status = TagVolumeStatus_ToBeIntegrated;
        return;
    }
    World::TakeTagVolume(m_world->m_tagVolumesToIntegrate, this);
    LeaveWorld();
}

void TagVolume::OnDeIntegrationEnd() {
    if (!CheckStatus(TagVolumeStatus_DeIntegrationInProcess)) return;
    Ptr<TagVolume> keep(this);
    World::TakeTagVolume(m_world->m_tagVolumesToDeIntegrate, this);
    if (m_removalRequested) {
        LeaveWorld();
        return;
    }
    m_status = TagVolumeStatus_ToBeIntegrated;
    m_world->m_tagVolumesToIntegrate.PushBack(Ptr<TagVolume>(this));
}

void TagVolume::OnDeIntegrationCancel() {
    if (!CheckStatus(TagVolumeStatus_DeIntegrationInProcess)) return;
    if (m_removalRequested) {
        m_status = TagVolumeStatus_ToBeDeIntegrated;
        return;
    }
    Ptr<TagVolume> keep(this);
    World::TakeTagVolume(m_world->m_tagVolumesToDeIntegrate, this);
    m_status = TagVolumeStatus_Integrated;
    m_world->m_integratedTagVolumes.PushBack(Ptr<TagVolume>(this));
}

} // namespace Ostra
