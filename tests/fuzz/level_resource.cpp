// Loads arbitrary bytes as a compiled level and, when the load accepts them, walks what spawning
// reads in place (records, lists, script data, scatter placements) and destroys it. Invalid data
// must end in the load's fatal error (the exit hook turns it into an exception here), never in an
// out-of-bounds access, and an accepted level must give back everything it took.
#include "application/level/level_resource.h"
#include "application/world/brush_set_blob.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Units stored in the level take what the unit target allows; the Flow check keeps a word per
    // possible node index (256 KiB).
    test::BoundedAllocator a(160 * size + (1u << 20));
    bool accepted = false;
    try {
        InputArchive archive = test::archive_over(a, data, size);
        void *block = level_resource::load(nullptr, nullptr, archive, a, nullptr);
        const LevelHeader &h = level_resource::header(block);
        volatile u64 sum = 0;
        for (u32 i = 0; i < h.unit_count; ++i) {
            sum = sum + level_resource::unit_record(block, i)->resource;
            const u32 n = level_resource::unit_object_set_count(block, i);
            for (u32 k = 0; k < n; ++k)
                sum = sum + level_resource::unit_object_sets(block, i)[k];
            if (const u32 script = level_resource::word(block, u64(h.unit_script_data) + 4ull * i))
                level_resource::unpack_dynamic_data_block(level_resource::at<u8>(block, script), nullptr);
        }
        for (u32 i = 0; i < h.nested_level_count; ++i)
            sum = sum + level_resource::nested_level_record(block, i)[64];
        if (h.scatter) {
            const void *scatter = level_resource::at<u8>(block, h.scatter);
            for (u32 b = 0; b < brush_set_blob::brush_count(scatter); ++b) {
                sum = sum + brush_set_blob::settings(scatter, b).unit;
                for (u32 i = 0; i < brush_set_blob::placement_count(scatter, b); ++i)
                    sum = sum + brush_set_blob::placement(scatter, b, i).id;
            }
        }
        DynamicData store(a);
        level_resource::unpack_dynamic_data_block(level_resource::at<u8>(block, h.script_data), &store);
        level_resource::destroy(nullptr, block, a, nullptr);
        accepted = true;
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (accepted && a.live != 0) __builtin_trap();
    return 0;
}
