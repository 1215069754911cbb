#include "wendralruntime/visualdebug/visualdebugserver.h"

namespace Ostra {

VisualDebugServer::~VisualDebugServer() {
    m_handlerMap.ClearValues();
    m_handlers.ClearAndRelease();
}

bool VisualDebugServer::InsertAndKeep(BlobTypeId id, BlobHandler *handler) {
    if (!m_handlerMap.Insert(id, handler)) return false;
    if (!m_handlers.PushBack(Ptr<BlobHandler>(handler))) {
        m_handlerMap.Insert(id, nullptr);
        return false;
    }
    return true;
}

} // namespace Ostra
