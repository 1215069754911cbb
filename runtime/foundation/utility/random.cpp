#include "foundation/utility/random.h"

#include "foundation/os/clock.h"
#include "foundation/os/process_information.h"
#include "foundation/os/thread.h"
#include "foundation/utility/murmur_hash.h"

#include <cstdlib>
#include <cstring>

namespace tarrowen {

u32 &global_random() {
    static u32 state = 0;
    return state;
}

u64 random_seed() {
    const char *path = getenv("PATH");
    const u64 path_hash = murmur_hash_64(path ? path : "", path ? i32(strlen(path)) : 0, 0);

    // The layout of the system time, process and thread ids and counter the seed was first made of.
    struct {
        u16 year, month, day_of_week, day, hour, minute, second, millisecond;
        u32 process_id, thread_id;
        u64 counter;
    } now;
    u8 block[256] = {};
    const os::UtcTime t = os::utc_now();
    // The day of the week follows from the date and adds nothing to the seed.
    now = {t.year,
           t.month,
           0,
           t.day,
           t.hour,
           t.minute,
           t.second,
           t.millisecond,
           os::current_process_id(),
           os::current_thread_id(),
           os::performance_counter()};
    static_assert(sizeof now == 32);
    memcpy(block, &now, sizeof now);
    return path_hash ^ murmur_hash_64(block, i32(sizeof block), 0);
}

} // namespace tarrowen
