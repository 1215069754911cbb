#pragma once

// Writes compiled "shader_library" and "shader_library_group" resources: the version word, then
// the templates, selections and program sets in the shader block's record layouts.

#include "application/rendering/shader_library.h"
#include "game_data/engine_names.h"
#include "game_data/shader_block_writer.h"

namespace game_data {

struct ShaderLibraryWriter : ShaderBlockWriter {
    struct Selection {
        u32 id = 0;
        std::vector<Record> entries; // the record's entry id and options; its kind is not written
    };

    u32 version = shader_library::VERSION;
    std::vector<Selection> selections;

    std::vector<u8> write_library() {
        add_direct3d11_twins();
        out.clear();
        u32_(version);
        u32_(u32(templates.size()));
        for (const Template &t : templates)
            write_template(t);
        u32_(u32(selections.size()));
        for (const Selection &s : selections) {
            u32_(s.id);
            u32_(u32(s.entries.size()));
            for (const Record &e : s.entries) {
                u32_(e.entry);
                u32_(u32(e.options.size()));
                for (const Option &o : e.options) {
                    u32_(o.shader);
                    u32_(u32(o.condition.size()));
                    bytes(o.condition.data(), o.condition.size());
                }
            }
        }
        write_program_sets();
        return out;
    }

    static std::vector<u8> group(const std::vector<u64> &libraries, u32 version = shader_library::VERSION) {
        ShaderLibraryWriter w;
        w.u32_(version);
        w.u32_(u32(libraries.size()));
        for (u64 name : libraries)
            w.bytes(&name, 8);
        return w.out;
    }
};

} // namespace game_data
