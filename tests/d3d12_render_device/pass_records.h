#pragma once

#include "application/rendering/shader_block.h"
#include "foundation/memory/memory_globals.h"

#include <initializer_list>
#include <vector>

namespace tarrowen::test {

// Compiled pass records made in memory; the builder owns what it makes.
struct PassRecords {
    using Stage = ShaderPassProgram::Stage;
    Allocator &a = memory_globals::default_allocator();
    std::vector<ShaderPassProgram *> passes;
    std::vector<ShaderStageProgram *> programs;
    std::vector<ShaderSamplerEntry *> samplers;

    ~PassRecords() {
        for (ShaderPassProgram *p : passes)
            make_delete(a, p);
        for (ShaderStageProgram *p : programs)
            make_delete(a, p);
        for (ShaderSamplerEntry *s : samplers)
            make_delete(a, s);
    }
    ShaderPassProgram &pass() {
        passes.push_back(make_new<ShaderPassProgram>(a, a));
        return *passes.back();
    }
    // A program of `backend` for a stage of the record (record order: vertex, domain, hull,
    // geometry, pixel, compute), with a few bytes of code unless given.
    ShaderStageProgram &stage(ShaderPassProgram &p, Stage s, u32 backend = 1,
                              std::initializer_list<u8> code = {1, 2, 3, 4}) {
        programs.push_back(make_new<ShaderStageProgram>(a, a));
        ShaderStageProgram &g = *programs.back();
        g.render_backend = backend;
        for (u8 b : code)
            g.bytecode.push_back(b);
        p.stages[s].push_back(&g);
        return g;
    }
    ShaderStageProgram &stage(ShaderPassProgram &p, Stage s, const Array<u8> &code) {
        ShaderStageProgram &g = stage(p, s, 1, {});
        for (u8 b : code)
            g.bytecode.push_back(b);
        return g;
    }
    ShaderSamplerEntry &sampler(ShaderPassProgram &p, u32 name,
                                std::initializer_list<ShaderStateRecord> states) {
        samplers.push_back(make_new<ShaderSamplerEntry>(a, a));
        ShaderSamplerEntry &s = *samplers.back();
        s.name = name;
        for (const ShaderStateRecord &r : states)
            s.states.push_back(r);
        p.samplers.push_back(&s);
        return s;
    }
    // Constant buffer {name, variable, size, register}.
    static void constant_buffer(ShaderStageProgram &g, u32 name, u32 reg, u32 size = 64, u32 variable = 0) {
        g.constant_buffers.push_back({{name, variable, size, reg, 0}});
    }
    // Shader resource or unordered access {name, variable, register, -, last}.
    static void resource(Array<ShaderBinding20> &list, u32 name, u32 reg, u32 variable = 0, u32 last = 0) {
        list.push_back({{name, variable, reg, 0, last}});
    }
    Array<ShaderPassProgram *> list() const {
        Array<ShaderPassProgram *> out(a);
        for (ShaderPassProgram *p : passes)
            out.push_back(p);
        return out;
    }
};

} // namespace tarrowen::test
