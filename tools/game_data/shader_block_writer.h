/*
 * Serializes an in-memory description of shader templates, program sets and selection records into
 * one flat byte block. The caller fills the public vectors and then calls write(), which adds
 * Direct3D 11 copies where none exist, reserves a zeroed header and appends the sections in order.
 * The header words are patched through set() as each section's position, count or size becomes
 * known. The helpers all append to the shared buffer `out`, so the order of their calls is the
 * layout of the block. Variable-length parts carry a count or byte size in front.
 */
#pragma once

// Writes compiled shader data blocks (the payload of a "shader" resource and the block a material
// embeds): the twelve-word header, the compatibility list, selection records with their condition
// programs, an empty default-value table, and the template and program-set sections.

#include "application/rendering/shader_block.h"
#include "application/rendering/shader_resource.h"
#include "engine/renderer/condition_program.h"
#include "foundation/types.h"
#include "game_data/engine_names.h"

#include <array>
#include <cstring>
#include <vector>

namespace game_data {

// write() changes `templates` and `sets` by appending the twins. A second write() finds Direct3D
// 11 entries, adds none and gives the same bytes, but a Direct3D 12 template added between the two
// calls gets no twin.
struct ShaderBlockWriter {
    struct Pass {
        u32 layer = 0;
        u8 key_bit = 0;
        u32 pass_flag = 0;
    };
    // A named slot of the shader's data: kinds 0-2 are constant buffers, each taking the next
    // layout in order.
    struct Declaration {
        u32 name = 0, kind = 0, offset = 0;
    };
    struct Variable {
        // Five u32 without padding, because write_template copies whole arrays of these straight
        // into the block. A new or resized member changes the stored format, which the assert
        // below catches.
        u32 klass = 0, count = 0, name = 0, offset = 0, stride = 0;
    };
    static_assert(sizeof(Variable) == 20, "written as stored");
    struct Layout {
        std::vector<Variable> variables;
        u32 size = 0, base_offset = 0;
    };
    struct Template {
        u32 name = 0;
        std::vector<Pass> passes;
        u32 pass_key_mode = 0;
        u32 backend = shader_block::RENDER_BACKEND_D3D12;
        u32 data_size = 0;
        std::vector<Declaration> declarations = {};
        std::vector<Layout> layouts = {};
    };
    // A constant buffer a stage reads: {name, declaration index, size, register, kept}.
    using ConstantBuffer = std::array<u32, 5>;
    static_assert(sizeof(ConstantBuffer) == 20, "written as stored");
    // A texture a stage reads: {name, declaration index, register, -, last}; a sampler it uses:
    // {name, register, -}.
    using Resource = std::array<u32, 5>;
    using Sampler = std::array<u32, 3>;
    struct Stage {
        std::vector<u8> bytecode;
        u32 backend = shader_block::RENDER_BACKEND_D3D12;
        std::vector<ConstantBuffer> constant_buffers = {};
        std::vector<Resource> resources = {};
        std::vector<Sampler> samplers = {};
        // Textures it writes, laid out as `resources` (their declarations of kind 5).
        std::vector<Resource> unordered_accesses = {};
    };
    struct State {
        u32 id = 0;
        u8 kind = 0;
        u32 value = 0, second = 0;
    };
    // A sampler's states, by the name the stages use.
    struct SamplerEntry {
        u32 name = 0;
        std::vector<State> states;
    };
    struct PassProgram {
        std::vector<State> states;
        std::vector<SamplerEntry> samplers = {};
        std::vector<Stage>
            stages[ShaderPassProgram::STAGE_COUNT]; // vertex, domain, hull, geometry, pixel, compute
    };
    struct ProgramSet {
        std::vector<std::vector<PassProgram>> lists; // per template, per pass
        u32 backend = shader_block::RENDER_BACKEND_D3D12;
    };
    struct Option {
        u32 shader = 0;
        std::vector<u8> condition; // empty: none
    };
    struct Record {
        u32 entry = 0;
        u32 kind = 1;
        std::vector<Option> options;
    };

    // Condition programs that push a constant and end.
    static std::vector<u8> constant_program(bool value) {
        using P = ConditionProgram;
        // Six 16-bit words, 12 bytes in all. The pushed constant sits in the lowest bit of the
        // fifth word, so true and false differ in that bit alone.
        const u16 words[6] = {P::VERSION,
                              2,
                              P::HEADER_SIZE,
                              0,
                              u16(P::PUSH << P::OPCODE_SHIFT | P::IMMEDIATE | (value ? 1 : 0)),
                              u16(P::END << P::OPCODE_SHIFT | P::IMMEDIATE)};
        std::vector<u8> bytes(sizeof words);
        memcpy(bytes.data(), words, sizeof words);
        return bytes;
    }

    u32 selection_id = 0;
    std::vector<u64> compatible;
    std::vector<Record> records;
    std::vector<Template> templates;
    std::vector<ProgramSet> sets;

    // The block being built; write() starts it afresh, so its earlier contents are lost.
    std::vector<u8> out;
    void u32_(u32 v) { bytes(&v, 4); }
    void bytes(const void *p, size_t n) {
        const u8 *b = static_cast<const u8 *>(p);
        out.insert(out.end(), b, b + n);
    }
    void align4() {
        while (out.size() % 4)
            out.push_back(0);
    }
    // Overwrites four bytes that must already exist, since it never grows `out`. That is why
    // write() reserves the header before its first call.
    void set(u32 offset, u32 v) { memcpy(out.data() + offset, &v, 4); }

    void write_template(const Template &t) {
        u32_(t.name);
        u32_(t.data_size);
        u32_(u32(t.declarations.size()));
        for (const Declaration &d : t.declarations) {
            u32_(d.name);
            u32_(d.kind);
            u32_(d.offset);
        }
        u32_(u32(t.layouts.size()));
        for (const Layout &l : t.layouts) {
            u32_(u32(l.variables.size()));
            bytes(l.variables.data(), 20 * l.variables.size());
            u32_(l.size);
            u32_(l.base_offset);
        }
        u32_(u32(t.passes.size()));
        for (const Pass &p : t.passes) {
            u32_(p.layer);
            u32_(0);
            // One byte with no padding after it, so a pass takes 4 + 4 + 1 + 4 = 13 bytes and what
            // follows may be unaligned. A template with one pass and no declarations or layouts
            // takes 41 bytes.
            out.push_back(p.key_bit);
            u32_(p.pass_flag);
        }
        u32_(t.pass_key_mode);
        u32_(t.backend);
    }
    void write_states(const std::vector<State> &states) {
        u32_(u32(states.size()));
        for (const State &s : states) {
            u32_(s.id);
            // A single byte again: a state takes 13 bytes, and a list of two takes 4 + 26 = 30.
            out.push_back(s.kind);
            u32_(s.value);
            u32_(s.second);
        }
    }
    void write_pass_program(const PassProgram &p) {
        write_states(p.states);
        u32_(u32(p.samplers.size()));
        for (const SamplerEntry &s : p.samplers) {
            u32_(s.name);
            write_states(s.states);
        }
        // Stages go out in array order, and one without programs still writes its zero count, as
        // nothing else marks which stage a list belongs to.
        for (const std::vector<Stage> &stage : p.stages) {
            u32_(u32(stage.size()));
            for (const Stage &s : stage) {
                u32_(u32(s.bytecode.size()));
                bytes(s.bytecode.data(), s.bytecode.size());
                u32_(s.backend);
                u32_(u32(s.constant_buffers.size()));
                bytes(s.constant_buffers.data(), 20 * s.constant_buffers.size());
                u32_(u32(s.resources.size()));
                bytes(s.resources.data(), 20 * s.resources.size());
                // Unordered accesses are stored before samplers, although Stage declares them
                // after; the stored order is the one here.
                u32_(u32(s.unordered_accesses.size()));
                bytes(s.unordered_accesses.data(), 20 * s.unordered_accesses.size());
                u32_(u32(s.samplers.size()));
                bytes(s.samplers.data(), 12 * s.samplers.size());
            }
        }
        u32_(0); // 16-byte records
        for (int i = 0; i < 4; ++i)
            u32_(0);
        u32_(0); // stream output
    }

    void write_program_sets() {
        u32_(u32(sets.size()));
        for (const ProgramSet &s : sets) {
            u32_(u32(s.lists.size()));
            for (const std::vector<PassProgram> &list : s.lists) {
                u32_(u32(list.size()));
                for (const PassProgram &p : list)
                    write_pass_program(p);
            }
            u32_(s.backend);
        }
    }

    // Blocks that name only Direct3D 12 templates and programs get Direct3D 11 twins after them:
    // the same DXBC serves both devices, and each executable keeps its own backend's, in order.
    void add_direct3d11_twins() {
        // One Direct3D 11 entry among the templates or the sets stops all twinning, for both
        // vectors.
        for (const Template &t : templates)
            if (t.backend == shader_block::RENDER_BACKEND_D3D11) return;
        for (const ProgramSet &s : sets)
            if (s.backend == shader_block::RENDER_BACKEND_D3D11) return;
        // The counts are taken first because the loops append to the vectors they read; testing
        // against the growing size would never end.
        const size_t template_count = templates.size(), set_count = sets.size();
        for (size_t i = 0; i < template_count; ++i) {
            // A copy, not a reference: it leaves the Direct3D 12 entry as it is, and push_back may
            // move the vector's elements. Templates A, B become A, B, A', B', so each backend sees
            // the same order.
            Template twin = templates[i];
            twin.backend = shader_block::RENDER_BACKEND_D3D11;
            templates.push_back(twin);
        }
        for (size_t i = 0; i < set_count; ++i) {
            ProgramSet twin = sets[i];
            twin.backend = shader_block::RENDER_BACKEND_D3D11;
            for (std::vector<PassProgram> &list : twin.lists)
                for (PassProgram &p : list)
                    for (std::vector<Stage> &stage : p.stages)
                        for (Stage &program : stage)
                            if (program.backend == shader_block::RENDER_BACKEND_D3D12)
                                program.backend = shader_block::RENDER_BACKEND_D3D11;
            sets.push_back(twin);
        }
    }

    std::vector<u8> write() {
        // Must come before anything is written, since the template and set counts below include
        // the twins.
        add_direct3d11_twins();
        using namespace shader_resource;
        out.assign(HEADER_SIZE, 0);
        set(SELECTION_ID, selection_id);
        set(COMPATIBILITY, u32(out.size()));
        set(COMPATIBILITY_COUNT, u32(compatible.size()));
        for (u64 id : compatible)
            bytes(&id, 8);

        // Conditions are gathered apart so that the records stay contiguous, and are appended
        // after them.
        std::vector<u8> pool;
        set(SELECTIONS, u32(out.size()));
        set(SELECTION_COUNT, u32(records.size()));
        for (const Record &r : records) {
            u32_(r.entry);
            u32_(r.kind);
            u32_(u32(r.options.size()));
            for (const Option &o : r.options) {
                u32_(o.shader);
                if (o.condition.empty()) {
                    u32_(NO_CONDITION);
                } else {
                    // The offset counts from the start of the pool, not of the block. With two
                    // 12-byte constant programs, the first option stores 0 and the second 12. As 0
                    // is a valid offset, an option without a condition needs the separate
                    // NO_CONDITION mark.
                    u32_(u32(pool.size()));
                    pool.insert(pool.end(), o.condition.begin(), o.condition.end());
                    while (pool.size() % 4)
                        pool.push_back(0);
                }
            }
        }
        set(CONDITION_POOL, u32(out.size()));
        bytes(pool.data(), pool.size());
        set(VARIABLE_BLOCK, u32(out.size()));
        u32_(0); // default values: no unread records,
        u32_(0); // no entries

        u32 start = u32(out.size());
        set(TEMPLATES, start);
        u32_(u32(templates.size()));
        for (const Template &t : templates)
            write_template(t);
        set(TEMPLATES_SIZE, u32(out.size()) - start);
        // Pads after the size is recorded, so TEMPLATES_SIZE leaves the padding out. The 41-byte
        // template above and its twin make 4 + 82 = 86 bytes: the header stores 86, and two zero
        // bytes put the program sets 88 bytes after `start`.
        align4();

        start = u32(out.size());
        set(PROGRAM_SETS, start);
        write_program_sets();
        set(PROGRAM_SETS_SIZE, u32(out.size()) - start);
        return out;
    }
};

} // namespace game_data
