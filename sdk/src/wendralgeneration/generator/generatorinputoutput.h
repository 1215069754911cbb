#pragma once

#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralruntime/containers/hashtable.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

// One sector handed to the generator; what it holds belongs to the generator.
class GeneratorSector : public RefCountNTSImpl {
public:
    OvGuid m_guid;
    String m_name;
};

// A block of bytes whose buffer the record owns; 32 bytes with the buffer first.
struct GeneratorOwnedBuffer {
    void *m_buffer = nullptr;
    u64 m_size = 0;
    u64 m_words[2] = {0, 0};

    GeneratorOwnedBuffer() = default;
    GeneratorOwnedBuffer(const GeneratorOwnedBuffer &) = delete;
    GeneratorOwnedBuffer &operator=(const GeneratorOwnedBuffer &) = delete;
    ~GeneratorOwnedBuffer();
};
static_assert(sizeof(GeneratorOwnedBuffer) == 32);

// The sectors of a run with their indexes by guid and by name; the indexes go before the sectors.
struct GeneratorSectorList {
    struct GuidHasher {
        static u64 Hash(const OvGuid &guid) { return String::Hash(&guid, sizeof(guid), 0); }
    };
    struct NameHasher {
        static u64 Hash(const String &name) { return String::Hash(name.CStr(), name.GetSize(), 0); }
    };

    Array<Ptr<GeneratorSector>> m_sectors;
    HashTable<OvGuid, u32, GuidHasher> m_indexByGuid;
    HashTable<String, u32, NameHasher> m_indexByName;

    ~GeneratorSectorList() {
        m_indexByGuid.Clear();
        m_indexByName.Clear();
    }
};

// Everything a generation run reads and writes. Members are released in reverse order: the three
// trailing references (last first), the sectors, the owned buffers (last first), the run options
// and the parameters.
class GeneratorInputOutput : public RefCountNTSImpl {
public:
    GeneratorParameters m_parameters;
    u32 m_runSettings[4] = {0, 0, 0, 0};
    GeneratorRunOptions m_runOptions;
    Array<GeneratorOwnedBuffer> m_ownedBuffers;
    GeneratorSectorList m_sectorList;
    Ptr<RefCountNTSImpl> m_references[3];
};

} // namespace Ostra
