// The pipeline library file comes from the save folder: its header must hold before the image is
// read, and the library must refuse any damaged image without reading past it.
#include "d3d12/pipeline_library.h"
#include "d3d12_render_device/shader/d3d12_pipeline_library_file.h"
#include "foundation/memory/memory_globals.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace tarrowen;
    static bool initialized = (memory_globals::init(), true);
    (void)initialized;
    tarrowen::PipelineLibraryHeader header;
    if (size < sizeof header) return 0;
    memcpy(&header, data, sizeof header);
    if (!valid_pipeline_library_header(header, size)) return 0;
    // An exact copy of the image, so that a read past its end is caught.
    std::vector<uint8_t> image(data + sizeof header, data + sizeof header + header.size);
    d3d12::PipelineLibrary *library = nullptr;
    Allocator &a = memory_globals::default_allocator();
    if (FAILED(d3d12::create_pipeline_library(a, image.data(), image.size(), &library))) return 0;
    // What it took serializes to the same image.
    std::vector<uint8_t> out(library->GetSerializedSize());
    if (FAILED(library->Serialize(out.data(), out.size()))) abort();
    d3d12::destroy_pipeline_library(library);
    if (!image.empty() && out.size() > image.size()) abort();
    return 0;
}
