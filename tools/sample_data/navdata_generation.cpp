/*
 * Turns one set of triangles into navigation data on disk and describes the outcome in text. The
 * entry function fills a record with the entity sizes and one sector, and the generator gets the
 * geometry through a producer that reads the caller's input in place. The record saved in the
 * output folder is then loaded into a second object, and the report is built from that copy. The
 * base system is started before the generator's objects are made and destroyed after their scope
 * has closed.
 */
#include "sample_data/navdata_generation.h"

#include "wendralgeneration/generator/generator.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralgeneration/input/generatorinputproducer.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/runtimeblobcategories.h"

#include <filesystem>

namespace sample_data {

namespace {

// Hands the input's triangles to the sector's consumer.
class InputProducer final : public Ostra::GeneratorInputProducer {
public:
    explicit InputProducer(const NavGenerationInput &input) : m_input(input) {}
    bool ProduceSectorInputs(Ostra::GeneratorSector &, Ostra::ClientInputConsumer &consumer) override {
        const std::vector<float> &v = m_input.vertices;
        // Steps one triangle at a time and drops an incomplete tail: with 7 indices, f takes 0 and
        // 3, and stops at 6 because 8 is not below 7. Empty faces produce no triangles, yet the
        // call still returns true.
        for (size_t f = 0; f + 2 < m_input.faces.size(); f += 3) {
            Ostra::Vec3f p[3];
            for (int k = 0; k < 3; ++k) {
                // Vertices are a flat float array, so index 2 starts at float 6 and reads 6, 7 and
                // 8.
                const size_t at = size_t(m_input.faces[f + k]) * 3;
                p[k] = Ostra::Vec3f{v[at], v[at + 1], v[at + 2]};
            }
            consumer.ConsumeTriangle(p[0], p[1], p[2], consumer.GetDefaultNavTag());
        }
        return true;
    }

private:
    // A reference, not a copy: the input must outlive the producer.
    const NavGenerationInput &m_input;
};

} // namespace

bool generate_navdata(const NavGenerationInput &input, const std::string &output, std::string &report) {
    std::error_code ignored;
    std::filesystem::create_directories(output, ignored);
    Ostra::BaseSystem::Init(Ostra::BaseSystemConfig());
    Ostra::GeneratorBlobCategoryBuilder().Register();
    // Declared outside the block below because it is still needed after the smart pointers there
    // have gone out of scope.
    int result = 0;
    {
        Ostra::Ptr<Ostra::GeneratorInputOutput> record;
        record.Adopt(new Ostra::GeneratorInputOutput());
        record->m_parameters.m_entityRadius = input.entityRadius;
        record->m_parameters.m_entityHeight = input.entityHeight;
        record->m_parameters.m_stepMax = input.stepMax;
        record->m_runOptions.m_doLogReport = 0;
        Ostra::Ptr<Ostra::GeneratorSector> sector;
        sector.Adopt(new Ostra::GeneratorSector(Ostra::OvGuid(1u, 0u, 0u, 0u), input.sector.c_str()));
        sector->m_inputSource = Ostra::GeneratorSector::InputSource_Producer;
        sector->m_isClientInputSaveEnabled = 0;
        record->AddSector(sector);
        Ostra::Ptr<InputProducer> producer;
        producer.Adopt(new InputProducer(input));
        Ostra::Ptr<Ostra::Generator> generator;
        generator.Adopt(new Ostra::Generator(producer.Get()));
        const std::string folder = std::filesystem::absolute(output).string();
        generator->SetOutputDirectory(folder.c_str(), "");
        result = generator->Generate(*record);
        // What the next run starts from: the saved record, read back.
        Ostra::Ptr<Ostra::GeneratorInputOutput> saved;
        saved.Adopt(new Ostra::GeneratorInputOutput());
        const std::string genIO = folder + "/Generator.GenIO";
        // The load is tried only after a successful run, so a record left by an earlier run is not
        // reported as this one's.
        if (result == 1 && saved->Load(genIO.c_str()) == 1) {
            for (Ostra::uptr i = 0; i < saved->GetSectorCount(); ++i) {
                const Ostra::GeneratorSector &s = *saved->GetSector(i);
                const Ostra::CellBox &box = s.m_generatedCellBox;
                report += "sector " + std::string(s.m_sectorName.CStr()) +
                          (s.m_sectorChange == Ostra::GeneratorSector::Change_Unchanged ? " unchanged"
                                                                                        : " changed") +
                          ", cells (" + std::to_string(int(box.m_minX)) + ", " +
                          std::to_string(int(box.m_minY)) + ") to (" + std::to_string(int(box.m_maxX)) +
                          ", " + std::to_string(int(box.m_maxY)) + ")\n";
            }
        } else if (result == 1) {
            report += "could not read back " + genIO + "\n";
            // An unreadable record turns a successful generation into a false return.
            result = 0;
        } else {
            report += "the generator failed\n";
        }
    }
    Ostra::BaseSystem::Destroy();
    return result == 1;
}

} // namespace sample_data
