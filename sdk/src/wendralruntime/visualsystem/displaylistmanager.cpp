#include "wendralruntime/visualsystem/displaylistmanager.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"

namespace Ostra {

DisplayListManager::~DisplayListManager() {
    for (DisplayList *list : m_lists) {
        list->~DisplayList();
        MemoryHeap::GetGlobalHeap()->Free(list);
    }
    m_lists.ClearAndRelease();
}

bool DisplayListManager::IsVisualDebugConnected() const {
    return m_server && m_server->IsStarted() && m_server->IsConnected();
}

DisplayList *DisplayListManager::GetFreeDisplayList() {
    for (DisplayList *list : m_lists)
        if (!list->m_scope) return list;
    void *memory = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(DisplayList));
    if (!memory) return nullptr;
    DisplayList *list = new (memory) DisplayList();
    if (!m_lists.PushBack(list)) {
        list->~DisplayList();
        MemoryHeap::GetGlobalHeap()->Free(memory);
        return nullptr;
    }
    return list;
}

i32 DisplayListManager::GenerateDisplayListId() {
    ++m_listIdCounter;
    if (m_listIdCounter >= 0xFFFFFFFEu) m_listIdCounter = 0;
    return i32(m_listIdCounter);
}

void DisplayListManager::CommitDisplayList(DisplayList &list) {
    list.m_texts.ClearAndRelease();
    list.m_shapes.ClearAndRelease();
}

} // namespace Ostra
