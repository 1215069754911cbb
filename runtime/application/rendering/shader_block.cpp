/*
 * Turns compiled shader bytes into owned trees of templates and program sets, then narrows them to
 * the running backend. read_templates and read_program_sets build the two arrays; prepare filters
 * them, links templates to programs by position, checks bindings and resolves passes;
 * make_descriptions wraps the result for the shader manager. Descriptions borrow arrays and
 * program lists from the trees, so they must be freed first. The reads take the stream field by
 * field, so their order is the format.
 */
#include "application/rendering/shader_block.h"

#include "engine/renderer/layer_manager.h"
#include "engine/renderer/resources/shader_description.h"
#include "engine/renderer/shader_pass_flags.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <new>

namespace tarrowen {

// Each stage array needs its allocator, so the brace list has one entry per STAGE_COUNT; a new
// stage needs one more here.
ShaderPassProgram::ShaderPassProgram(Allocator &a)
    : states(a), samplers(a), stages{Array<ShaderStageProgram *>(a), Array<ShaderStageProgram *>(a),
                                     Array<ShaderStageProgram *>(a), Array<ShaderStageProgram *>(a),
                                     Array<ShaderStageProgram *>(a), Array<ShaderStageProgram *>(a)},
      extra(a), words{}, stream_output(a) {}

namespace shader_block {

namespace {

u32 read_u32(InputArchive &in) {
    u32 v;
    in.read(v);
    return v;
}

// A count of objects that take at least `min_size` bytes each must fit what is left.
u32 read_object_count(InputArchive &in, u32 min_size) {
    const u32 n = read_u32(in);
    // Widening to 64 bits keeps a huge count from wrapping past the check: 0x20000000 records of 8
    // bytes would come to 0 in 32 bits. Callers size arrays and loops by the result.
    TW_ASSERT(u64(n) * min_size <= in.remaining(),
              "Compiled shader data is damaged: %u records of %u bytes or more "
              "in %llu bytes",
              n, min_size, (unsigned long long)in.remaining());
    return n;
}

void read_states(InputArchive &in, Array<ShaderStateRecord> &out) {
    // 13 is the packed size, 4 + 1 + 4 + 4. The fields are read one at a time because the struct
    // pads after kind, so a block read would misplace value and second.
    const u32 n = read_object_count(in, 13);
    out.resize(n);
    for (ShaderStateRecord &s : out) {
        in.read(s.id);
        in.read(s.kind);
        in.read(s.value);
        in.read(s.second);
    }
}

ShaderStageProgram *read_stage(InputArchive &in, Allocator &a) {
    ShaderStageProgram *s = make_new<ShaderStageProgram>(a, a);
    in.read(s->bytecode);
    in.read(s->render_backend);
    in.read(s->constant_buffers);
    in.read(s->resources);
    in.read(s->unordered_accesses);
    in.read(s->samplers);
    return s;
}

// Samplers and stage programs are held by pointer, so they are deleted one by one before the pass
// that lists them. The allocator must be the one read_pass_program used.
void free_pass_program(Allocator &a, ShaderPassProgram *p) {
    for (ShaderSamplerEntry *s : p->samplers)
        make_delete(a, s);
    for (Array<ShaderStageProgram *> &stage : p->stages)
        for (ShaderStageProgram *s : stage)
            make_delete(a, s);
    make_delete(a, p);
}

ShaderPassProgram *read_pass_program(InputArchive &in, Allocator &a) {
    ShaderPassProgram *p = make_new<ShaderPassProgram>(a, a);
    read_states(in, p->states);
    const u32 samplers = read_object_count(in, 8);
    for (u32 i = 0; i < samplers; ++i) {
        ShaderSamplerEntry *s = make_new<ShaderSamplerEntry>(a, a);
        p->samplers.push_back(s);
        in.read(s->name);
        read_states(in, s->states);
    }
    // The stages in the order the device takes them: vertex, domain, hull, geometry, pixel, compute.
    for (Array<ShaderStageProgram *> &stage : p->stages) {
        // Six 4-byte words are the least a stage program takes: the backend and a count for each
        // of its five arrays. A stage the pass does not use has n of 0 and leaves its array empty.
        const u32 n = read_object_count(in, 24);
        for (u32 i = 0; i < n; ++i)
            stage.push_back(read_stage(in, a));
    }
    in.read(p->extra);
    in.read(&p->words, sizeof(p->words));
    in.read(p->stream_output);
    return p;
}

void free_list(Allocator &a, ShaderPassProgramList *list) {
    for (ShaderPassProgram *p : *list)
        free_pass_program(a, p);
    make_delete(a, list);
}

void free_template(Allocator &a, ShaderTemplate *t) {
    for (ShaderBufferLayout *l : t->layouts)
        make_delete(a, l);
    make_delete(a, t);
}

void free_set(Allocator &a, ShaderProgramSet *s) {
    for (ShaderPassProgramList *l : s->lists)
        free_list(a, l);
    make_delete(a, s);
}

struct Declaration {
    u32 name, kind, offset;
};

[[noreturn]] void damaged_binding(const ShaderTemplate &t, const char *what, u32 index, u32 value,
                                  u32 limit) {
    TW_ERROR("Compiled shader data is damaged: shader `%s` has a %s binding whose %s (%u) is beyond %u",
             id_names::text(IdString32(t.name)), what, index == 1 ? "variable" : "size", value, limit);
}

// The devices index the template's declarations with a binding's variable and copy a constant
// buffer's size from its block: both must stay inside what the template holds.
void check_bindings(const ShaderTemplate &t, const ShaderStageProgram &p) {
    const u32 declarations = t.declarations.size();
    for (const ShaderBinding20 &b : p.constant_buffers) {
        const u32 v = b.words[1], size = b.words[2];
        if (v >= declarations) damaged_binding(t, "constant-buffer", 1, v, declarations);
        // Only constant-buffer declarations have a layout, so another kind is refused before the
        // count below could pick a neighbour's.
        if (t.declarations[v].kind > ShaderResourceContext::CONSTANT_BUFFER_ALT)
            damaged_binding(t, "constant-buffer", 1, v, declarations);
        // The buffer's layout: one per constant-buffer declaration, in order.
        u32 layout = 0;
        // For kinds 0, 5, 1 and v = 2, only declaration 0 is counted, so the buffer uses
        // layouts[1].
        for (u32 d = 0; d < v; ++d)
            layout += t.declarations[d].kind <= ShaderResourceContext::CONSTANT_BUFFER_ALT;
        if (size > t.layouts[layout]->size)
            damaged_binding(t, "constant-buffer", 2, size, t.layouts[layout]->size);
    }
    for (const ShaderBinding20 &b : p.resources)
        if (b.words[1] >= declarations) damaged_binding(t, "shader-resource", 1, b.words[1], declarations);
    for (const ShaderBinding20 &b : p.unordered_accesses)
        if (b.words[1] >= declarations) damaged_binding(t, "unordered-access", 1, b.words[1], declarations);
}

} // namespace

void read_templates(InputArchive &in, Allocator &a, Array<ShaderTemplate *> &out) {
    const u32 n = read_object_count(in, 28);
    for (u32 i = 0; i < n; ++i) {
        ShaderTemplate *t = make_new<ShaderTemplate>(a, a);
        out.push_back(t);
        in.read(t->name);
        in.read(t->data_size);
        const u32 declarations = read_object_count(in, 12);
        u32 buffers = 0;
        for (u32 d = 0; d < declarations; ++d) {
            Declaration raw;
            in.read(&raw, sizeof(raw));
            // The stream holds 12 bytes per declaration; the fourth member is not in it and starts
            // at 0.
            t->declarations.push_back({raw.name, raw.kind, raw.offset, 0});
            if (raw.kind <= ShaderResourceContext::CONSTANT_BUFFER_ALT) ++buffers;
        }
        const u32 layouts = read_object_count(in, 12);
        for (u32 l = 0; l < layouts; ++l) {
            ShaderBufferLayout *layout = make_new<ShaderBufferLayout>(a, a);
            t->layouts.push_back(layout);
            in.read(layout->variables);
            in.read(layout->size);
            in.read(layout->base_offset);
        }
        // check_bindings finds a layout by counting constant-buffer declarations, which stays in
        // range only while the two numbers agree.
        TW_ASSERT(layouts == buffers,
                  "Compiled shader data is damaged: shader %08x has %u constant buffers and %u "
                  "layouts",
                  t->name, buffers, layouts);
        const u32 passes = read_object_count(in, 13);
        t->passes.resize(passes);
        for (ShaderPassRecord &p : t->passes) {
            // Members the stream does not carry start at zero and wait for prepare to resolve
            // them.
            p = {};
            u32 kept;
            in.read(p.layer);
            // Read only to move past it; the value is not stored.
            in.read(kept);
            in.read(p.sort_last);
            in.read(p.flag);
        }
        in.read(t->pass_key_mode);
        in.read(t->render_backend);
    }
}

// Position carries meaning here: list i of a set belongs to the i-th template left for that
// backend, so the order read must be kept.
void read_program_sets(InputArchive &in, Allocator &a, Array<ShaderProgramSet *> &out) {
    const u32 n = read_object_count(in, 8);
    for (u32 i = 0; i < n; ++i) {
        ShaderProgramSet *s = make_new<ShaderProgramSet>(a, a);
        out.push_back(s);
        const u32 lists = read_object_count(in, 4);
        for (u32 l = 0; l < lists; ++l) {
            ShaderPassProgramList *list = make_new<ShaderPassProgramList>(a, a);
            s->lists.push_back(list);
            // 56 bytes is a pass with nothing in it: ten 4-byte counts (states, samplers, six
            // stages, extra, stream output) and the 16 bytes of words.
            const u32 programs = read_object_count(in, 56);
            for (u32 p = 0; p < programs; ++p)
                list->push_back(read_pass_program(in, a));
        }
        in.read(s->render_backend);
    }
}

void free_templates(Allocator &a, Array<ShaderTemplate *> &templates) {
    for (ShaderTemplate *t : templates)
        free_template(a, t);
    // Emptied so that no freed pointer stays behind and a second call finds nothing to free.
    templates.clear();
}

void free_program_sets(Allocator &a, Array<ShaderProgramSet *> &sets) {
    for (ShaderProgramSet *s : sets)
        free_set(a, s);
    sets.clear();
}

// A pass whose layer no layer configuration holds draws nothing (its units vanish): the person is
// told which shader and layer.
static void warn_of_missing_layers(const ShaderTemplate &t, const LayerManager &layers) {
    for (const ShaderPassRecord &pass : t.passes) {
        if (pass.layer == 0) continue;
        bool found = false;
        for (const LayerManager::LayerConfig &config : layers.configurations)
            for (const LayerManager::Layer &l : config.layers)
                found = found || l.name.id() == pass.layer;
        if (found) continue;
        logging::log(
            LOG_WARNING, "Shaders",
            temp_printf("Shader `%s` draws in layer `%s`, which no layer configuration of the render "
                        "configuration holds: what it draws is not shown",
                        id_names::text(IdString32(t.name)), id_names::text(IdString32(pass.layer))));
    }
}

// A second run on the same arrays frees nothing, since only the running backend's entries are
// left, but it links and resolves again; ShaderLibraryLoader relies on this when a library returns
// online. Pass records stay where they are, so descriptions made earlier remain usable.
void prepare(Allocator &a, Array<ShaderTemplate *> &templates, Array<ShaderProgramSet *> &sets,
             const LayerManager &layers) {
    const u32 backend = running_backend();
    u32 kept = 0;
    for (ShaderTemplate *t : templates) {
        if (t->render_backend == backend)
            templates[kept++] = t;
        else
            free_template(a, t);
    }
    templates.resize(kept);
    kept = 0;
    for (ShaderProgramSet *s : sets) {
        if (s->render_backend == backend)
            sets[kept++] = s;
        else
            free_set(a, s);
    }
    sets.resize(kept);

    for (u32 i = 0; i < templates.size(); ++i) {
        ShaderTemplate &t = *templates[i];
        // Filtering has to come first, as i counts only this backend's templates. With no set
        // left, or too few lists, programs is null and the binding check is skipped.
        t.programs = !sets.empty() && i < sets[0]->lists.size() ? sets[0]->lists[i] : nullptr;
        if (t.programs)
            for (const ShaderPassProgram *pass : *t.programs)
                for (const Array<ShaderStageProgram *> &stage : pass->stages)
                    for (const ShaderStageProgram *program : stage)
                        check_bindings(t, *program);
        ShaderRecord view = {};
        view.pass_count = t.passes.size();
        view.ordered_passes = t.pass_key_mode != 0;
        // The view points at the template's own records, so resolution works on them in place.
        view.passes = t.passes.data();
        shader_helper::resolve_pass_flags(view, layers);
        warn_of_missing_layers(t, layers);
    }
}

ShaderDescription *make_descriptions(Allocator &a, const Array<ShaderTemplate *> &templates) {
    if (templates.empty()) return nullptr;
    // One raw block whose elements are constructed in place below, which is why free_descriptions
    // runs the destructors itself and needs the count.
    ShaderDescription *out = static_cast<ShaderDescription *>(
        a.allocate(u64(sizeof(ShaderDescription)) * templates.size(), alignof(ShaderDescription)).pointer);
    for (u32 i = 0; i < templates.size(); ++i) {
        const ShaderTemplate &t = *templates[i];
        ShaderDescription &d = *new (&out[i]) ShaderDescription(a);
        d.name = t.name;
        for (const ShaderResourceContext &c : t.declarations)
            d.contexts.push_back(c);
        // Layout variables, passes and programs are taken as pointers, so the templates and
        // program sets must outlive the descriptions.
        for (const ShaderBufferLayout *l : t.layouts)
            d.buffers.push_back({l->variables.data(), l->variables.size(), l->size, l->base_offset});
        d.passes = t.passes.data();
        d.pass_count = t.passes.size();
        d.programs = t.programs;
        d.pass_key_mode = t.pass_key_mode;
        d.data_size = t.data_size;
    }
    return out;
}

void free_descriptions(Allocator &a, ShaderDescription *descriptions, u32 count) {
    for (u32 i = 0; i < count; ++i)
        descriptions[i].~ShaderDescription();
    if (descriptions) a.deallocate(descriptions);
}

} // namespace shader_block

} // namespace tarrowen
