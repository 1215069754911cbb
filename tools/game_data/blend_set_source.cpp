// A "blend_set" resource from a .blend_set source, the 4-byte entries of the animation blending
// of units:
//   entries = [0, 1, 1, 2]   whole numbers from 0 to 2147483647
// The compiled data: the entry count, then the entries.

#include "game_data/compressed_stream_writer.h"
#include "game_data/game_sources.h"

namespace game_data {

using namespace tarrowen;

std::string compile_blend_set(const SourceFile &f) {
    f.only(f.root(), "the blend set", {"entries"});
    if (f.root().get("entries").is_nil())
        f.fail(f.root(), "the blend set has no `entries` (expected entries = [<whole number>, ...])");
    const ConfigValue &entries = f.list(f.root(), "entries", "the blend set", false);
    std::string out = u32_bytes(entries.size());
    for (u32 i = 0; i < entries.size(); ++i) {
        const ConfigValue &e = entries.element(i);
        if (e.type() != ConfigValue::INTEGER || e.to_integer() < 0)
            f.fail(e, "entry " + std::to_string(i) +
                          " of the blend set is not a whole number from 0 to 2147483647");
        out += u32_bytes(u32(e.to_integer()));
    }
    return out;
}

} // namespace game_data
