#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class Database;
class World;

// The databases of one world that an object of that world works with, in the order it keeps its
// per-database records, and for each database of the world its position in that order (-1 when it
// is not bound). Counted by one thread at a time.
class DatabaseBinding : public RefCountNTSImpl {
public:
    static constexpr i32 NotBound = -1;

    // Forgets what was bound; the positions array gets one -1 per database of the world.
    void BindToWorld(World *world);
    // The first database binds the binding to its world. False for a database without a world or
    // of another world; true, and nothing changed, when it is already bound.
    bool AddDatabase(Database *database);
    // Forgets the world and every database.
    void Clear();

    World *GetWorld() const { return m_world; }
    u32 GetBoundDatabaseCount() const { return u32(m_databases.GetSize()); }
    // Null past the count.
    Database *GetBoundDatabase(u32 position) const {
        return position < m_databases.GetSize() ? m_databases[position] : nullptr;
    }
    // The database's position in the binding from its index in the world; NotBound for an index
    // outside the world or a database not bound.
    i32 GetBoundDatabaseIdx(u32 databaseIndexInWorld) const {
        return databaseIndexInWorld < m_positions.GetSize() ? m_positions[databaseIndexInWorld] : NotBound;
    }
    i32 GetBoundDatabaseIdx(const Database *database) const;

private:
    World *m_world = nullptr;
    Array<Database *> m_databases;
    Array<i32> m_positions;
};

} // namespace Ostra
