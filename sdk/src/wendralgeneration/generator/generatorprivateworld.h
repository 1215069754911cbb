#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class BlobAggregate;
class BlobHandler;
class Database;
class NavData;
class NavMeshElement;
struct OvGuid;
class World;

// A world of one database into which the post-generation passes load one generated element; gone
// with the object, and with it everything the passes wrote into the loaded floors.
class GeneratorPrivateWorld {
public:
    // Logs "Could not postProcess NavMeshElementBlob. Sector can't be built" when the database
    // refuses the element. The sectors named count as loaded before it comes in: an element of
    // several sectors is then active, and stays so beside their own elements.
    explicit GeneratorPrivateWorld(BlobHandler &navMeshElement, const Array<OvGuid> *loadedSectors = nullptr);
    ~GeneratorPrivateWorld();
    GeneratorPrivateWorld(const GeneratorPrivateWorld &) = delete;
    GeneratorPrivateWorld &operator=(const GeneratorPrivateWorld &) = delete;

    World *GetWorld() const { return m_world; }
    Database *GetDatabase() const;
    // Null when the element did not load.
    NavMeshElement *GetElement() const { return m_element; }

    // Another generated element beside the first one, linked to it where their cells meet; false
    // when the database refuses it.
    bool AddNeighbourElement(BlobHandler &navMeshElement);
    void RemoveNeighbourElements();

private:
    // A NavData of the element into the database.
    static Ptr<NavData> Load(World &world, BlobHandler &navMeshElement);

    World *m_world = nullptr;
    Ptr<NavData> m_navData;
    NavMeshElement *m_element = nullptr;
    Array<Ptr<NavData>> m_neighbours;
};

} // namespace Ostra
