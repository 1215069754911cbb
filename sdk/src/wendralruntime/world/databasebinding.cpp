#include "wendralruntime/world/databasebinding.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

void DatabaseBinding::BindToWorld(World *world) {
    m_databases.Clear();
    m_world = world;
    const u32 count = world ? world->GetDatabaseCount() : 0;
    m_positions.Resize(count);
    for (u32 i = 0; i < count; ++i)
        m_positions[i] = NotBound;
}

bool DatabaseBinding::AddDatabase(Database *database) {
    if (!database || !database->GetWorld()) return false;
    if (!m_world) BindToWorld(database->GetWorld());
    if (database->GetWorld() != m_world) return false;
    const u32 index = database->m_databaseIndex;
    // A world that got databases after the binding was made: the positions follow it.
    if (index >= m_positions.GetSize()) {
        const u32 old = u32(m_positions.GetSize());
        if (!m_positions.Resize(uptr(index) + 1)) return false;
        for (u32 i = old; i <= index; ++i)
            m_positions[i] = NotBound;
    }
    if (m_positions[index] != NotBound) return true;
    if (!m_databases.PushBack(database)) return false;
    m_positions[index] = i32(m_databases.GetSize() - 1);
    return true;
}

void DatabaseBinding::Clear() {
    m_world = nullptr;
    m_databases.Clear();
    m_positions.Clear();
}

i32 DatabaseBinding::GetBoundDatabaseIdx(const Database *database) const {
    if (!database || database->GetWorld() != m_world) return NotBound;
    const i32 position = GetBoundDatabaseIdx(database->m_databaseIndex);
    // An index can be shared by a database of another binding's making; the pointer decides.
    return position != NotBound && m_databases[u32(position)] == database ? position : NotBound;
}

} // namespace Ostra
