/*
 * Loads a compiled `particles` resource into one block and checks its structure before handing it
 * out. The check walks the data as it is nested: header and variables, then each cloud record with
 * its layout, spawn list, simulate list and visualizers, and inside each visualizer its output
 * list. Each level narrows the end that the next may reach, and a field is read only once the
 * bytes that hold it are known to exist. The checkers return null for success or a phrase that
 * completes the error message in `load`, and the first fault ends the walk.
 */
#include "application/particle/particle_effect_resource.h"

#include "application/particle/particle_effect.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_operator_record.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

namespace tarrowen::particle_effect_resource {

namespace {

using particle_effect::read_u32;

// `load` recognises this fault by its address, not its text, so the check has to return this very
// pointer.
const char *const BAD_VISUALIZER = "has a visualizer type that does not exist";

// True when `channel` is NO_CHANNEL or the start of a channel of `element` bytes.
bool names_channel(const ParticleCloudRecord &r, u32 channel, u32 element) {
    return particle_record::optional_channel(particle_effect::channel_layout(&r), channel, element);
}

// The channel count is bounded before the loop because channel_sizes has sixteen slots. The sum is
// kept in 64 bits, so huge sizes cannot wrap round to a matching particle size.
const char *check_layout(const ParticleCloudRecord &r) {
    if (r.channel_count > particle_effect::MAX_CHANNELS) return "has a cloud with more than 16 channels";
    u64 sum = 0;
    for (u32 k = 0; k < r.channel_count; ++k) {
        if (r.channel_sizes[k] == 0 || r.channel_sizes[k] % 4)
            return "has a channel whose size is no whole word";
        sum += r.channel_sizes[k];
    }
    if (sum != r.particle_size) return "has a cloud whose particle size is not the sum of its channels";
    if (!names_channel(r, r.position_channel, 16) || !names_channel(r, r.plane_normal_channel, 16) ||
        !names_channel(r, r.plane_offset_channel, 4))
        return "has a cloud naming a channel outside its layout";
    if (particle_effect::cloud_buffer_size(r) > 0xFFFFFFFFu) return "has a cloud buffer above 4 GiB";
    return nullptr;
}

// A spawn or output list: `count` entries of a u32 code and the record its table's size rule gives,
// all before `size` (the end of the record that holds the list).
template <typename Operator, typename Lookup>
const char *check_list(const u8 *data, u64 size, u64 at, u32 count, u32 table_size, Lookup lookup,
                       const OperatorCheckScope &scope) {
    // Positions are 64-bit, so adding a 32-bit size or offset from the data cannot wrap back below
    // `size`.
    for (u32 i = 0; i < count; ++i) {
        if (at + 4 > size) return "has an operator list that runs past its end";
        const u32 code = read_u32(data + at);
        // The code is an index into the operator table, so it is bounded before the lookup.
        if (code >= table_size) return "has an operator code outside its table";
        const Operator &op = lookup(code);
        at += 4;
        const OperatorRecordSize &rule = op.size;
        if (rule.count_field != OperatorRecordSize::NO_FIELD) {
            // The count field takes part in the record's size, so it must lie inside the data
            // before record_size is asked. For a field at offset 8, at least 12 bytes have to
            // remain.
            if (at + rule.count_field + 4 > size) return "has an operator record that runs past its end";
            // A record that states its size must at least hold the field that states it.
            if (rule.fixed == 0 && read_u32(data + at + rule.count_field) < rule.count_field + 4)
                return "has an operator record shorter than its own size field";
        }
        const u64 bytes = particle_operators::record_size(rule, data + at);
        if (at + bytes > size) return "has an operator record that runs past its end";
        // Runs only after the whole record is known to fit, so the operator's own check can rely
        // on `bytes`. An operator without a check is accepted on its size alone.
        if (op.check && !op.check(data + at, bytes, scope))
            return "has an operator record that does not fit its operator";
        at += bytes;
    }
    return nullptr;
}

// Matches the 4096-byte holding buffer of sort_back_to_front, which leaves vertices with a larger
// stride unsorted. Raising one calls for raising the other.
enum : u32 { MAX_PER_PARTICLE = 4096 };

// What the visualizers read of their channel list and key: at most ten channels of known formats,
// a vertex that holds them all (every offset a visualizer reads lies inside it), and for a ribbon
// an ordering key of one float per particle inside the cloud's data.
const char *check_vertex_layout(const u8 *record, u32 type, const particle_effect::VisualizerFields &f,
                                const OperatorCheckScope &scope) {
    // The caller has already checked that min_size bytes are present, which covers the whole
    // channel list and the fixed fields read below, the ribbon's key included.
    const u8 *list = record + f.channel_list;
    const u32 n = read_u32(list);
    if (n > particle_effect::MAX_VISUALIZER_CHANNELS)
        return "has a visualizer with more than ten vertex channels";
    u64 size = 0;
    for (u32 i = 0; i < n; ++i) {
        // The format is the second word of a 20-byte entry, and the entries start after the count:
        // for entry 1 it lies at 4 + 20 + 4 = 28.
        const u32 format = read_u32(list + 4 + i * 20 + 4);
        if (format >= particle_effect::VERTEX_FORMAT_COUNT)
            return "has a vertex channel of an unknown format";
        size += particle_effect::vertex_element_size(format);
    }
    // The vertex size sits in the word before the output count, for a billboard at 232 - 4 = 228.
    // Padding is allowed: channels of 16 and 4 bytes need at least 20, and 32 passes as well.
    const u32 vertex = read_u32(record + f.output_count - 4);
    if (vertex < size) return "has a vertex smaller than its channels";
    // Both are per particle, times the capacity: a few hundred bytes is all any layout needs.
    if (vertex > MAX_PER_PARTICLE || read_u32(record + f.scratch) > MAX_PER_PARTICLE)
        return "has a vertex or scratch too large for a particle";
    if (type == particle_effect::VISUALIZER_RIBBON &&
        !particle_record::starts_channel(scope.layout, read_u32(record + f.scratch + 4), 4))
        return "has a ribbon key that is no channel of its cloud";
    return nullptr;
}

const char *check_visualizers(const u8 *data, u64 size, u64 at, u32 count, const OperatorCheckScope &scope,
                              u32 *bad_type) {
    for (u32 v = 0; v < count; ++v) {
        if (at + 4 > size) return "has a visualizer entry past its end";
        const u32 type = read_u32(data + at);
        // Tested before visualizer_fields, which asserts on such a type. The type is passed out so
        // that the error message can name it.
        if (type >= particle_effect::VISUALIZER_TYPE_COUNT) {
            *bad_type = type;
            return BAD_VISUALIZER;
        }
        const u64 record = at + 4;
        const particle_effect::VisualizerFields &f = particle_effect::visualizer_fields(type);
        if (record % 4) return "has a visualizer record that is not aligned";
        // The fixed part must fit before the record's own size can be read from it. That size is
        // then held to at least min_size, so each entry moves the walk forward.
        if (record + f.min_size > size) return "has a visualizer record that runs past its end";
        const u32 record_size = read_u32(data + record + f.record_size);
        if (record_size < f.min_size || record + record_size > size)
            return "has a visualizer record whose size does not fit";
        if (const char *fault = check_vertex_layout(data + record, type, f, scope)) return fault;
        // A mesh's material overrides, 16 bytes each from the offset at 24, stay inside its record.
        if (type == particle_effect::VISUALIZER_MESH &&
            read_u32(data + record + 24) + 16 * u64(read_u32(data + record + 12)) > record_size)
            return "has a mesh visualizer whose material overrides run past its record";
        // The output list is located from the start of the visualizer record, not of the cloud,
        // and is bounded by that record's end so that it cannot run into the next entry.
        const u32 outputs = read_u32(data + record + f.output_count);
        const u64 list = record + read_u32(data + record + f.output_offset);
        // Every record type keeps the size of its output record just before its operator count.
        OperatorCheckScope output_scope = scope;
        output_scope.stride = read_u32(data + record + f.output_count - 4);
        if (const char *fault = check_list<OutputOperator>(data, record + record_size, list, outputs,
                                                           particle_operators::OUTPUT_COUNT,
                                                           particle_operators::output, output_scope))
            return fault;
        at = record + record_size;
    }
    return nullptr;
}

const char *check_cloud(const u8 *data, u64 size, u64 at, const ParticleEffectHeader &h, u32 *bad_type) {
    // Records are read in place through a cast, so they need word alignment. Only the offset is
    // tested, which relies on the block itself being aligned; `load` allocates it at 16 bytes.
    if (at % 4) return "has a cloud record that is not aligned";
    if (at + sizeof(ParticleCloudRecord) > size) return "has a cloud record that runs past its end";
    const ParticleCloudRecord &r = *reinterpret_cast<const ParticleCloudRecord *>(data + at);
    if (r.record_size < sizeof(ParticleCloudRecord) || at + r.record_size > size)
        return "has a cloud record whose size does not fit";
    if (const char *fault = check_layout(r)) return fault;
    // Lists, records and visualizers belong to the cloud record: none may reach past its end.
    size = at + r.record_size;
    // The final 0 is the stride, which has no meaning for spawn and simulate operators;
    // check_visualizers fills it in on a copy for each output list.
    const OperatorCheckScope scope = {particle_effect::channel_layout(&r), r.state_size, h.variable_count,
                                      h.cloud_count, 0};

    if (const char *fault =
            check_list<SpawnOperator>(data, size, at + r.spawn_offset, r.spawn_count,
                                      particle_operators::SPAWN_COUNT, particle_operators::spawn, scope))
        return fault;

    const u64 simulate = at + r.simulate_offset;
    if (simulate + u64(r.simulate_count) * particle_effect::SIMULATE_ENTRY_SIZE > size)
        return "has a simulate list that runs past its end";
    const u64 data_area = at + r.data_offset;
    for (u32 i = 0; i < r.simulate_count; ++i) {
        // An entry is a code byte followed by a u32 offset into the cloud's data area. At five
        // bytes apiece most offsets are unaligned, hence read_u32. For a cloud at 40 with
        // data_offset 300, an entry offset of 16 leads to byte 356.
        const u8 *entry = data + simulate + u64(i) * particle_effect::SIMULATE_ENTRY_SIZE;
        if (entry[0] >= particle_operators::SIMULATE_COUNT) return "has an operator code outside its table";
        const u64 record = data_area + read_u32(entry + 1);
        if (record >= size) return "has a simulate record outside its cloud record";
        const SimulateOperator &op = particle_operators::simulate(entry[0]);
        // Simulate entries state no record size, so the check receives all the bytes up to the end
        // of the cloud record as its limit.
        if (op.check && !op.check(data + record, size - record, scope))
            return "has an operator record that does not fit its operator";
    }
    return check_visualizers(data, size, at + r.visualizer_offset, r.visualizer_count, scope, bad_type);
}

} // namespace

// Returns null when the data passes. `bad_visualizer_type` must not be null and is written only
// along with BAD_VISUALIZER.
const char *validate(const void *resource, u64 size, u32 *bad_visualizer_type) {
    const u8 *data = static_cast<const u8 *>(resource);
    if (!data || size < sizeof(ParticleEffectHeader)) return "is shorter than its header";
    const ParticleEffectHeader &h = particle_effect::header(data);
    // The first cloud follows the variables: with three of them it starts at 40 + 3 * 16 = 88. The
    // 64-bit product keeps a huge count from wrapping past the size test.
    u64 at = sizeof(ParticleEffectHeader) + u64(particle_effect::VARIABLE_BYTES) * h.variable_count;
    if (at > size) return "has more variables than bytes";
    for (u32 c = 0; c < h.cloud_count; ++c) {
        if (const char *fault = check_cloud(data, size, at, h, bad_visualizer_type)) return fault;
        // check_cloud has shown that this size is at least that of the fixed record and stays
        // inside the data, so the walk moves on and ends within the resource.
        at += read_u32(data + at + offsetof(ParticleCloudRecord, record_size));
    }
    return nullptr;
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    const u64 size = archive.remaining();
    const IdString64 id = name ? *name : IdString64();
    // The size is narrowed to 32 bits for the read below.
    TW_ASSERT(size < 0xFFFFFFFF, "A `particles` resource `%s` of %llu bytes", id.to_string(),
              (unsigned long long)size);
    // An empty archive still gets a small block, and validate then rejects it as shorter than its
    // header.
    void *data = a.allocate(size ? size : 4, 16).pointer;
    archive.read(data, u32(size));
    u32 bad_type = 0;
    if (const char *fault = validate(data, size, &bad_type)) {
        // Freed before the report, which is possible because the fault phrases are constants and
        // do not point into the data.
        a.deallocate(data);
        if (fault == BAD_VISUALIZER)
            TW_ERROR("Visualizer type '%u' does not exist\n\nin the compiled `particles` data of `%s`",
                     bad_type, id.to_string());
        TW_ERROR("Corrupt resource: the compiled `particles` data of `%s` %s", id.to_string(), fault);
    }
    return data;
}

} // namespace tarrowen::particle_effect_resource
