/*
 * Sorts record kinds into the buffer's three streams and gives their payload alignment; a kind
 * that isn't listed, such as SKIP_TIME, falls to the VALUE stream with an alignment of 4.
 */
#include "application/particle/particle_world_records.h"

namespace tarrowen::particle_record {

Stream stream_of(u32 kind) {
    switch (kind) {
    case CREATE:
    case MOVE:
    case MATERIALS:
    case STOP:
    case LIGHT_INTENSITY:
    case LIGHT_EXPONENT:
        return CREATION;
    case RELOAD:
    case DESTROY:
        return DESTRUCTION;
    default:
        return VALUE;
    }
}

u32 alignment_of(u32 kind) {
    switch (kind) {
    case CREATE:
    case RELOAD:
    case LINK:
    case MESH:
        return 8;
    case VECTOR_FIELD_ANSWER:
        return 16;
    default:
        return 4;
    }
}

} // namespace tarrowen::particle_record
