/*
 * Turns an element's level history into the kind of its next visual-debug send, and tells the
 * viewer when the element leaves. The last sent level and the forced flag carry over between
 * frames, and the registry index names the element in the blobs built here.
 */
#include "wendralruntime/world/worldelement.h"

#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementblobs.h"
#include "wendralruntime/world/worldelementregistry.h"

namespace Ostra {

void WorldElement::SendVisualDebug(VisualDebugServer *server) {
    if (m_visualDebugLevel == 0) {
        m_lastSentLevel = 0;
        return;
    }
    u32 kind;
    // For a new element, whose flag starts true, levels 1, 1, 2, 0, 2 give Everything, Changes,
    // LevelChanged, no send, Everything.
    if (m_forceSendAll)
        kind = SendKind_Everything;
    else if (m_visualDebugLevel == m_lastSentLevel)
        kind = SendKind_Changes;
    else
        kind = m_lastSentLevel == -1 || m_lastSentLevel == 0 ? SendKind_Everything : SendKind_LevelChanged;
    DoSendVisualDebug(server, kind);
    m_lastSentLevel = m_visualDebugLevel;
    m_forceSendAll = false;
}

void WorldElement::RegisterInWorld() {
    WorldElementRegistry *registry = m_world ? m_world->GetWorldElementRegistry() : nullptr;
    if (!registry) return;
    registry->Add(this);
    m_forceSendAll = true;
}

void WorldElement::UnregisterFromWorld() {
    WorldElementRegistry *registry = m_world ? m_world->GetWorldElementRegistry() : nullptr;
    if (!registry) return;
    // Must come before Remove, which resets the index that the removal blob carries.
    if (VisualDebugServer *server = m_world->GetVisualDebugServer()) {
        VisualDebugDataRemovalBlobBuilder removal(m_registryIndex, 0xFFFFFFFFu);
        server->BuildAndSend(removal);
    }
    registry->Remove(this);
}

i32 WorldElement::SendLodMaxBlob(VisualDebugServer *server, const Vec3f &position) {
    if (!server) return m_visualDebugLevel;
    if (m_visualDebugLevel == 2) {
        LodMaxBlobBuilder lodMax(m_registryIndex, position);
        return server->BuildAndSend(lodMax) ? 1 : 0;
    }
    // SendVisualDebug stores the new level only after DoSendVisualDebug returns, so a drop from 2
    // to 1 is still visible during that send.
    if (m_visualDebugLevel == 1 && m_lastSentLevel == 2) {
        VisualDebugDataRemovalBlobBuilder removal(m_registryIndex, BlobTypeTraits<LodMaxBlob>::typeId);
        return server->BuildAndSend(removal) ? 1 : 0;
    }
    return m_visualDebugLevel;
}

} // namespace Ostra
