// Reads arbitrary bytes as "exploded_database.db", then sets preferences from the listed properties
// and chooses the variant of every listed resource. Invalid data must end in the archive's fatal
// error or the version error (the exit hook turns both into an exception here), never in an
// out-of-bounds access, a leak, or an allocation the data cannot back.
#include "foundation/resource/exploded_database.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

using namespace tarrowen;

namespace {

void exercise(ExplodedDatabase &db) {
    PropertyPreferences preferences = {};
    for (u32 i = 0; i < db.properties.size() && i < PropertyPreferences::MAX_IDS; ++i)
        preferences.ids[preferences.count++] = db.properties[db.properties.size() - 1 - i];
    db.set_property_preferences(preferences);
    // Lookups bisect: only an index stored sorted, as the data compiler writes it, gives right answers.
    bool sorted = true;
    for (u32 i = 1; i < db.entries.size(); ++i) {
        const ExplodedEntry &a = db.entries[i - 1], &b = db.entries[i];
        if (a.type.id() > b.type.id() || (a.type == b.type && a.name.id() > b.name.id())) sorted = false;
    }
    for (const ExplodedEntry &e : db.entries) {
        const ExplodedEntry chosen = db.best_entry(e.type, e.name);
        // The choice is a variant of the resource, or none.
        if (sorted && chosen.type.id() != 0 && (chosen.type != e.type || chosen.name != e.name))
            __builtin_trap();
        db.has_resource(e.type, e.name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(64 * size + 4096);
    try {
        // A directory that does not exist: the index comes from the input instead.
        ExplodedDatabase db("/nonexistent-fuzz-data", a);
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, u32(size));
        InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, size, a);
        db.read(archive);
        exercise(db);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
