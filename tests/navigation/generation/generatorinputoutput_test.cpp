#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/generator/generatorinputoutput.h"

#include <string>
#include <vector>

using namespace Ostra;

namespace {

using GeneratorInputOutputTest = navtest::BaseSystemTest;

std::vector<std::string> *g_order = nullptr;

struct Tracked : RefCountNTSImpl {
    explicit Tracked(const char *name) : m_name(name) {}
    ~Tracked() override { g_order->push_back(m_name); }
    const char *m_name;
};

} // namespace

TEST_F(GeneratorInputOutputTest, DefaultsAndReleaseOrder) {
    std::vector<std::string> order;
    g_order = &order;
    {
        Ptr<GeneratorInputOutput> io;
        io.Adopt(new GeneratorInputOutput());
        EXPECT_TRUE(io->m_runOptions.m_generatorInputOuputSaveFileName == "Generator");
        EXPECT_TRUE(io->m_parameters.IsEqual(GeneratorParameters()));

        io->m_parameters.m_defaultNavTag.m_words.PushBack(7);
        io->m_runOptions.m_debugCells.PushBack(GeneratorCellPos{1, 2});
        io->m_ownedBuffers.Resize(2);
        for (GeneratorOwnedBuffer &b : io->m_ownedBuffers)
            b.m_buffer = MemoryHeap::GetGlobalHeap()->Alloc(16);

        const char *sectorNames[2] = {"sectorA", "sectorB"};
        for (u32 i = 0; i < 2; ++i) {
            auto *sector = new GeneratorSector();
            sector->m_name = sectorNames[i];
            sector->m_guid.m_bytes[0] = u8(i + 1);
            io->m_sectorList.m_sectors.PushBack(Ptr<GeneratorSector>(sector));
            sector->Release();
            EXPECT_TRUE(io->m_sectorList.m_indexByName.Insert(sector->m_name, i));
            EXPECT_TRUE(io->m_sectorList.m_indexByGuid.Insert(sector->m_guid, i));
        }
        EXPECT_EQ(*io->m_sectorList.m_indexByName.Find(String("sectorB")), 1u);

        const char *refNames[3] = {"ref0", "ref1", "ref2"};
        for (int i = 0; i < 3; ++i) {
            auto *ref = new Tracked(refNames[i]);
            io->m_references[i] = ref;
            ref->Release();
        }
    }
    g_order = nullptr;
    EXPECT_EQ(order, (std::vector<std::string>{"ref2", "ref1", "ref0"}));
}
