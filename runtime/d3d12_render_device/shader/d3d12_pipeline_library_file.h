#pragma once

#include "foundation/types.h"

namespace tarrowen {

class d3d12_resource_context;

// The header of the pipeline library file: version 1, a reserved word, the image size, the magic
// 0xBEEFC0DE and a reserved word, then the image.
struct PipelineLibraryHeader {
    enum : u32 { VERSION = 1, MAGIC = 0xBEEFC0DEu, SIZE = 24 };
    u32 version;
    u32 reserved0;
    u64 size;
    u32 magic;
    u32 reserved1;
};
static_assert(sizeof(PipelineLibraryHeader) == PipelineLibraryHeader::SIZE);

// Whether a header read from a file of `file_size` bytes announces an image the file holds.
bool valid_pipeline_library_header(const PipelineLibraryHeader &header, u64 file_size);

// Makes the device's pipeline library from the file at `path` (null or empty: no file). A missing,
// damaged or foreign file, or an image the library refuses, gives an empty library.
void load_pipeline_library(d3d12_resource_context &context, const char *path);
// Writes the library to the path it was loaded from (nothing without a path or a library; a file
// that cannot be opened is skipped).
void save_pipeline_library(d3d12_resource_context &context);

} // namespace tarrowen
