#include "application/particle/particle_world_exchange.h"

#include <cstring>

namespace tarrowen {

namespace {

u32 request_id(const Array<u8> &requests, u32 offset) {
    u32 id = 0;
    if (u64(offset) + 12 <= requests.size()) memcpy(&id, requests.data() + offset + 8, 4);
    return id;
}

} // namespace

void take_particle_requests(ParticleWorldExchange &exchange, u32 through_update, Array<u8> &requests,
                            Array<u32> &request_offsets) {
    ScopedLock l(exchange.request_lock);
    // The updates taken: those the render side has ended, up to `through_update`.
    u32 ends = 0;
    while (ends < exchange.update_ends.size() && exchange.update_ends[ends].update <= through_update)
        ++ends;
    const u32 count = ends ? exchange.update_ends[ends - 1].requests : 0;
    const u32 all = exchange.request_offsets.size();
    const u32 bytes = count < all ? exchange.request_offsets[count] : exchange.requests.size();

    requests.resize(bytes);
    if (bytes) memcpy(requests.data(), exchange.requests.data(), bytes);
    request_offsets.resize(count);
    if (count) memcpy(request_offsets.data(), exchange.request_offsets.data(), 4 * u64(count));
    // The effects update side by side: within each update, their requests by id, each effect's in
    // the order it made them (an insertion sort: stable, and without the heap).
    for (u32 e = 0, first = 0; e < ends; first = exchange.update_ends[e++].requests)
        for (u32 i = first + 1; i < exchange.update_ends[e].requests; ++i) {
            const u32 offset = request_offsets[i], id = request_id(requests, offset);
            u32 k = i;
            for (; k > first && request_id(requests, request_offsets[k - 1]) > id; --k)
                request_offsets[k] = request_offsets[k - 1];
            request_offsets[k] = offset;
        }

    // What is left moves to the front, its offsets and ends with it.
    const u32 left = exchange.requests.size() - bytes;
    if (left) memmove(exchange.requests.data(), exchange.requests.data() + bytes, left);
    exchange.requests.resize(left);
    for (u32 i = count; i < all; ++i)
        exchange.request_offsets[i - count] = exchange.request_offsets[i] - bytes;
    exchange.request_offsets.resize(all - count);
    for (u32 e = ends; e < exchange.update_ends.size(); ++e)
        exchange.update_ends[e - ends] = {exchange.update_ends[e].update,
                                          exchange.update_ends[e].requests - count};
    exchange.update_ends.resize(exchange.update_ends.size() - ends);
}

} // namespace tarrowen
