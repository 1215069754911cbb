// A "strings" resource from a .strings source, the texts a Localizer looks up by key:
//   menu_start = "Start"
//   menu_quit = "Quit the game"
// Each member is one key (as the settings syntax writes keys) and its text. The compiled data: a
// word 0, the entry count, then {32-bit id of the key, offset of its text} sorted by id, then the
// zero-terminated texts.

#include "foundation/utility/id_string.h"
#include "game_data/compressed_stream_writer.h"
#include "game_data/game_sources.h"

#include <algorithm>
#include <cstring>

namespace game_data {

using namespace tarrowen;

std::string compile_strings(const SourceFile &f) {
    const ConfigValue &root = f.root();
    if (root.type() != ConfigValue::OBJECT || root.begin() == root.end())
        f.fail(root, "the strings hold no text (expected <key> = \"<text>\")");
    struct Entry {
        u32 id;
        std::string key, text;
    };
    std::vector<Entry> entries;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string key = it.key().c_str();
        const ConfigValue &value = it.value();
        if (value.type() != ConfigValue::STRING)
            f.fail(value, "string " + quoted(key) + " is " + type_name(value.type()) + " (expected " + key +
                              " = \"<text>\")");
        entries.push_back({IdString32(key.c_str()).id(), key, value.c_str()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.id < b.id; });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].id == entries[i - 1].id)
            f.fail(root.get(entries[i].key.c_str()), "strings " + quoted(entries[i - 1].key) + " and " +
                                                         quoted(entries[i].key) +
                                                         " hash to one id (rename one of them)");
    std::string out = u32_bytes(0) + u32_bytes(u32(entries.size()));
    u32 text_at = u32(8 + entries.size() * 8);
    for (const Entry &e : entries) {
        out += u32_bytes(e.id) + u32_bytes(text_at);
        text_at += u32(e.text.size() + 1);
    }
    for (const Entry &e : entries)
        out.append(e.text.c_str(), e.text.size() + 1);
    return out;
}

} // namespace game_data
