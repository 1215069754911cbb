#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

class BlobAggregate;
class BlobHandler;
class Database;
class NavData;
class NavMeshElement;
class World;

// A world of one database into which the post-generation passes load one generated element; gone
// with the object, and with it everything the passes wrote into the loaded floors.
class GeneratorPrivateWorld {
public:
    // Logs "Could not postProcess NavMeshElementBlob. Sector can't be built" when the database
    // refuses the element.
    explicit GeneratorPrivateWorld(BlobHandler &navMeshElement);
    ~GeneratorPrivateWorld();
    GeneratorPrivateWorld(const GeneratorPrivateWorld &) = delete;
    GeneratorPrivateWorld &operator=(const GeneratorPrivateWorld &) = delete;

    World *GetWorld() const { return m_world; }
    Database *GetDatabase() const;
    // Null when the element did not load.
    NavMeshElement *GetElement() const { return m_element; }

private:
    World *m_world = nullptr;
    Ptr<BlobAggregate> m_aggregate;
    Ptr<NavData> m_navData;
    NavMeshElement *m_element = nullptr;
};

} // namespace Ostra
