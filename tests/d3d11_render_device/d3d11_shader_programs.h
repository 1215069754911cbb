#pragma once

#include "application/rendering/shader_block.h"
#include "engine/renderer/resources/shader_object.h"
#include "foundation/memory/memory_globals.h"
#include "platform/dxbc/assembled_shader.h"

#include <initializer_list>
#include <vector>

namespace tarrowen::test {

// Compiled passes as the shader system hands them to the device: programs per stage and backend,
// state records, samplers and stream-output entries. Owns everything it makes.
struct TestPasses {
    TestPasses() : list(memory_globals::default_allocator()) {}
    ~TestPasses() {
        for (ShaderPassProgram *p : list) {
            for (auto &stage : p->stages)
                for (ShaderStageProgram *program : stage)
                    delete program;
            for (ShaderSamplerEntry *s : p->samplers)
                delete s;
            delete p;
        }
    }
    TestPasses(const TestPasses &) = delete;
    TestPasses &operator=(const TestPasses &) = delete;

    ShaderPassProgram &add_pass() {
        list.push_back(new ShaderPassProgram(memory_globals::default_allocator()));
        return *list.back();
    }
    // A program of `backend` for a stage of the compiled record (vertex, domain, hull ...).
    static ShaderStageProgram &add_program(ShaderPassProgram &pass, u32 stage, u32 backend,
                                           const std::vector<u8> &code) {
        auto *p = new ShaderStageProgram(memory_globals::default_allocator());
        p->render_backend = backend;
        for (u8 b : code)
            p->bytecode.push_back(b);
        pass.stages[stage].push_back(p);
        return *p;
    }
    static void add_sampler(ShaderPassProgram &pass, u32 name,
                            std::initializer_list<ShaderStateRecord> states) {
        auto *s = new ShaderSamplerEntry(memory_globals::default_allocator());
        s->name = name;
        for (const ShaderStateRecord &r : states)
            s->states.push_back(r);
        pass.samplers.push_back(s);
    }

    Array<ShaderPassProgram *> list;
};

// A shader object whose description carries `passes`.
struct TestShaderObject {
    TestShaderObject(u32 handle, const TestPasses &passes) : object(memory_globals::default_allocator()) {
        object.resource = {RenderResource::SHADER, handle};
        object.description.name = 0x5AD3;
        object.description.programs = &passes.list;
    }
    ShaderObject object;
};

} // namespace tarrowen::test
