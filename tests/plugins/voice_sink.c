/* A stand-in for a sound engine, loaded by engine runs: on its own thread, every 20 ms, it takes the
 * game's voice lock, pulls the voice of playing ids 1 to 8 and appends what it gets to
 * voice_<id>.pcm in the working folder (16-bit mono PCM at 11025 Hz). */
#include "application/plugin/application_api.h"
#include "application/plugin/plugin_api.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

enum { FIRST_ID = 1, LAST_ID = 8 };

static const struct GameApi *game;
static pthread_t puller;
static atomic_int running;
static int started;

static void *pull_voice(void *unused) {
    (void)unused;
    FILE *files[LAST_ID + 1] = {0};
    int16_t pcm[4096];
    while (atomic_load(&running)) {
        const struct timespec wait = {0, 20 * 1000 * 1000};
        nanosleep(&wait, NULL);
        pthread_mutex_t *lock = game && game->voice_lock ? game->voice_lock() : NULL;
        if (!lock) continue;
        pthread_mutex_lock(lock);
        for (uint32_t id = FIRST_ID; id <= LAST_ID; ++id) {
            const uint32_t n = game->read_voice_samples(id, pcm, sizeof pcm);
            if (!n) continue;
            if (!files[id]) {
                char name[32];
                snprintf(name, sizeof name, "voice_%u.pcm", id);
                files[id] = fopen(name, "ab");
            }
            if (files[id]) fwrite(pcm, 1, n, files[id]);
        }
        pthread_mutex_unlock(lock);
    }
    for (uint32_t id = FIRST_ID; id <= LAST_ID; ++id)
        if (files[id]) fclose(files[id]);
    return NULL;
}

static void setup_game(GetEngineApiFunction get_engine_api) {
    game = get_engine_api(GAME_API_ID);
    atomic_store(&running, 1);
    started = pthread_create(&puller, NULL, pull_voice, NULL) == 0;
}

/* Before the game's online services go, which own the lock. */
static void shutdown_game(void) {
    atomic_store(&running, 0);
    if (started) pthread_join(puller, NULL);
    started = 0;
}

static const char *get_name(void) {
    return "voice_sink";
}

static struct PluginApi record = {
    .type_flags = PLUGIN_TYPE_CLIENT,
    .setup_game = setup_game,
    .shutdown_game = shutdown_game,
    .get_name = get_name,
};

__attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    return id == PLUGIN_API_ID ? &record : NULL;
}
