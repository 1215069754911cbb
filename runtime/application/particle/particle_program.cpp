#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_spawn_operators.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"
#include "foundation/utility/vector_language.h"

#include <cstring>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;

enum : u32 {
    PROGRAM_MAX_STREAMS = 16,
    PROGRAM_LENGTH = 68,       // bytes from PROGRAM_AFTER_LENGTH on
    PROGRAM_AFTER_LENGTH = 72, // where the length starts counting
    PROGRAM_HEADER = 16,       // unread word, register count, table offset, table entries
    PROGRAM_CODE = 88,
    PROGRAM_SCRATCH = 16 * 1024,
};

struct ProgramRecord {
    u32 stream_count;
    u32 streams[PROGRAM_MAX_STREAMS];
    u32 length, unread, register_count, table_offset, table_count;
};
static_assert(sizeof(ProgramRecord) == PROGRAM_CODE);

inline u32 program_bytes(const ProgramRecord &r) {
    return r.length - PROGRAM_HEADER;
}

// The program and its constant table copied out of the record, so that the constants this call
// fills never reach the effect's data, which other systems of the effect read at the same time.
struct ProgramCopy {
    u32 *code;
    vector_language::NamedConstant *table;
};
// The copy's code at `memory`, its table at the next 16-byte boundary.
inline u64 program_copy_size(const ProgramRecord &r) {
    return ((u64(program_bytes(r)) + 15) & ~u64(15)) +
           u64(r.table_count) * sizeof(vector_language::NamedConstant);
}
ProgramCopy copy_program(const u8 *record, const ProgramRecord &r, u8 *memory) {
    const u8 *code = record + PROGRAM_CODE;
    const u32 bytes = program_bytes(r);
    ProgramCopy copy;
    copy.code = reinterpret_cast<u32 *>(memory);
    memcpy(copy.code, code, bytes);
    copy.table = reinterpret_cast<vector_language::NamedConstant *>(memory + ((u64(bytes) + 15) & ~u64(15)));
    memcpy(copy.table, code + r.table_offset, u64(r.table_count) * sizeof(vector_language::NamedConstant));
    return copy;
}
ProgramCopy copy_program(const u8 *record, const ProgramRecord &r, Allocator &a) {
    return copy_program(record, r, static_cast<u8 *>(a.allocate(program_copy_size(r), 16).pointer));
}

void fill_constant(ProgramCopy &p, const ProgramRecord &r, const char *name, const float value[4]) {
    vector_language::set_named_constant(p.code, p.table, r.table_count, IdString32(name), value);
}
void fill_frame(ProgramCopy &p, const ProgramRecord &r, const Matrix4x4 &frame) {
    static const char *const NAMES[4] = {"tm_x", "tm_y", "tm_z", "tm_t"};
    for (u32 k = 0; k < 4; ++k) {
        const float row[4] = {frame.m[k][0], frame.m[k][1], frame.m[k][2], 0.0f};
        fill_constant(p, r, NAMES[k], row);
    }
}

bool program_valid(const ProgramCopy &p, const ProgramRecord &r) {
    return vector_language::validate(p.code, program_bytes(r) / 4, r.register_count, r.stream_count, p.table,
                                     r.table_count);
}

ReportedRecords misaligned_reported;

// Streams from particle `first` of each named channel, every stride 16 bytes. The programs read and
// write whole float4 registers in place, so a channel whose array the cloud's layout and capacity put
// off a 16-byte boundary cannot be a stream: the program does not run, and the record says so once.
void run_program(const u8 *record, const ProgramCopy &p, const ProgramRecord &r,
                 const ParticleChannels &channels, u32 first, u32 count, Allocator &a) {
    u64 bases[PROGRAM_MAX_STREAMS];
    u32 strides[PROGRAM_MAX_STREAMS];
    for (u32 k = 0; k < r.stream_count; ++k) {
        bases[k] = u64(reinterpret_cast<uintptr_t>(channels.element<Vector4>(r.streams[k], first)));
        strides[k] = 16;
        if (bases[k] % 16) {
            if (first_report(misaligned_reported, record))
                logging::log(
                    LOG_ERROR, "particles",
                    temp_printf("a particle program's stream %u (channel offset %u, cloud capacity %u) "
                                "lies off a 16-byte boundary: the program does not run",
                                k, r.streams[k], channels.capacity));
            return;
        }
    }
    const vector_language::Streams streams = {r.stream_count, bases, strides};
    const vector_language::Scratch scratch = {PROGRAM_SCRATCH, a.allocate(PROGRAM_SCRATCH, 16).pointer};
    vector_language::run(p.code, r.register_count, count, &streams, &scratch);
}

} // namespace

void init_program(SpawnOperatorContext *c) {
    const u8 *record = *c->cursor;
    const ProgramRecord r = load<ProgramRecord>(record);
    *c->cursor += u64(PROGRAM_AFTER_LENGTH) + r.length;
    if (!c->new_count) return;
    TempAllocator temp;
    ProgramCopy p = copy_program(record, r, temp);
    fill_frame(p, r, *c->spawn_frame);
    run_program(record, p, r, *c->channels, first_new(c), c->new_count, temp);
}

void simulate_program(SimulateOperatorContext *c) {
    const u8 *record = c->data_area + c->record_offset;
    const ProgramRecord r = load<ProgramRecord>(record);
    TempAllocator temp;
    ProgramCopy p = copy_program(record, r, temp);
    const float dt[4] = {c->dt, c->dt, c->dt, c->dt};
    const float t[4] = {c->time, c->time, c->time, c->time};
    fill_constant(p, r, "dt", dt);
    fill_constant(p, r, "t", t);
    fill_frame(p, r, *c->cloud_pose);
    if (c->channels->count) run_program(record, p, r, *c->channels, 0, c->channels->count, temp);
}

bool check_program(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < PROGRAM_CODE) return false;
    const ProgramRecord r = load<ProgramRecord>(record);
    if (r.length < PROGRAM_HEADER || PROGRAM_AFTER_LENGTH + u64(r.length) > size) return false;
    if (r.stream_count > PROGRAM_MAX_STREAMS || r.register_count > vector_language::MAX_REGISTERS ||
        r.register_count < r.stream_count)
        return false;
    for (u32 k = 0; k < r.stream_count; ++k)
        if (!starts_channel(scope.layout, r.streams[k], 16)) return false;
    const u32 bytes = program_bytes(r);
    if (bytes % 4 ||
        u64(r.table_offset) + u64(r.table_count) * sizeof(vector_language::NamedConstant) > bytes)
        return false;
    if (r.table_offset % 4) return false;
    // Simulate records lie at any byte offset, so the words are checked in a copy; a small program's
    // copy stays on the stack, as the loader's check may run before temporary memory can.
    alignas(16) u8 small[2048];
    if (program_copy_size(r) <= sizeof small) return program_valid(copy_program(record, r, small), r);
    TempAllocator temp;
    return program_valid(copy_program(record, r, temp), r);
}

} // namespace tarrowen::particle_operators
