#pragma once

#include "foundation/collection/array.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// An instance the render side wants created again under its id, where it is now.
struct ParticleRecreateRequest {
    u32 id;
    u64 name;
    Matrix4x4 pose;
};

// What the render side hands back to the main thread: each list under its own lock, and no code
// holds two of the locks at once. Made by the main-thread particle world in its own allocator
// ("particle_world_render_owned"), which the render side takes over with it.
struct ParticleWorldExchange {
    explicit ParticleWorldExchange(Allocator &a)
        : allocator(&a), requests(a), request_offsets(a), update_ends(a), finished(a), recreate(a) {}

    Allocator *allocator;
    Array<u8> requests; // {u32 payload size, u32 type, payload} each
    Array<u32> request_offsets;
    // Where each particle update's requests end: the update's number (as the world counts them)
    // and the count of request offsets by its end.
    struct UpdateEnd {
        u32 update, requests;
    };
    Array<UpdateEnd> update_ends;
    Mutex request_lock;
    Array<u32> finished; // ids the render side has destroyed
    Mutex finished_lock;
    Array<ParticleRecreateRequest> recreate;
    Mutex recreate_lock;
};

// Moves the requests of the render side's particle updates up to `through_update` out of the
// exchange into the arrays (replacing their contents); the later updates' stay.
void take_particle_requests(ParticleWorldExchange &exchange, u32 through_update, Array<u8> &requests,
                            Array<u32> &request_offsets);

// Makes the exchange and its allocator; freeing the exchange frees both.
ParticleWorldExchange *make_particle_world_exchange();
void destroy_particle_world_exchange(ParticleWorldExchange *exchange);

} // namespace tarrowen
