#include "game_data/resource_names.h"

#include <fstream>
#include <iterator>
#include <set>

namespace game_data {

namespace {

// With `colon`, a name may hold ':' too: a shader's variant ("line_object:DEPTH_TEST_DISABLED") is
// one name as the engine asks for it, and its parts are names of their own.
bool name_character(char c, bool colon) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '/' || c == '.' || c == '-' || (colon && c == ':');
}

void add_words(const std::string &text, bool colon, std::set<std::string> &out) {
    // Binary files hold no names a person wrote.
    if (text.find('\0') != std::string::npos) return;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && !name_character(text[at], colon))
            ++at;
        size_t end = at;
        while (end < text.size() && name_character(text[end], colon))
            ++end;
        const char first = at < text.size() ? text[at] : '0';
        if (end - at <= 255 && !(first >= '0' && first <= '9') && first != '.' && first != '-' &&
            first != ':')
            out.insert(text.substr(at, end - at));
        at = end;
    }
}

// The shaders the engine asks for by a name it puts together, which a game need not write: a
// particle billboard's, "billboard" with ":PIVOT", ":ROTATION" and ":VERTEX_COLOR" as its channels
// ask, in that order (particle_billboard.cpp), and a ribbon's. Listed, a library that lacks the
// one an effect needs is named in the engine's warning, flags and all.
void add_engine_shader_names(std::set<std::string> &out) {
    for (int flags = 0; flags < 8; ++flags)
        out.insert(std::string("billboard") + (flags & 1 ? ":PIVOT" : "") + (flags & 2 ? ":ROTATION" : "") +
                   (flags & 4 ? ":VERTEX_COLOR" : ""));
    out.insert("ribbon");
}

} // namespace

std::string resource_names_text(const std::filesystem::path &samples, const std::vector<std::string> &names) {
    std::set<std::string> all(names.begin(), names.end());
    for (auto it = std::filesystem::recursive_directory_iterator(samples);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
        add_words(text, false, all);
        add_words(text, true, all);
    }
    add_engine_shader_names(all);
    all.erase("");
    std::string text;
    for (const std::string &name : all)
        text += name + "\n";
    return text;
}

} // namespace game_data
