// The names messages show: those the data writer lists beside the data, and those the engine asks
// for itself whatever the data holds.
#include "application/application/resource_system.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/exploded_database.h"
#include "foundation/utility/id_names.h"
#include "support/test_file_system.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

using ResourceNamesTest = WithGlobalAllocators;

TEST_F(ResourceNamesTest, TheListBesideTheDataAndTheEnginesOwnShadersAreNamed) {
    id_names::forget_all();
    TempDirectory folder;
    folder.write("resource_names.txt", "units/crate\nmaterials/crate\n");
    Allocator &a = memory_globals::default_allocator();
    ExplodedDatabase *database = resource_system::create_loose_database(a, folder.path.c_str());
    for (const char *name : {"units/crate", "materials/crate", "line_object:DEPTH_TEST_DISABLED",
                             "gui:DEPTH_TEST_ENABLED", "line_object", "gui"})
        EXPECT_STREQ(id_names::text(IdString32(name)), name);
    make_delete(a, database);
    id_names::forget_all();
}

} // namespace
} // namespace tarrowen::test
