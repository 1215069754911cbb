/*
 * Keeps a fixed table of layer pointers and passes the application's steps on to them. Starting,
 * loading modules and updating walk the table forwards, while both shutdowns walk it backwards, so
 * a layer stops before those added ahead of it. The folder query and the two voice calls end at
 * the first layer that serves them.
 */
#include "application/application/application_layers.h"

#include "foundation/utility/assert.h"

namespace tarrowen::application_layers {

namespace {

const ApplicationLayer *layers[MAX_LAYERS];
u32 layer_count = 0;

} // namespace

void add(const ApplicationLayer &layer) {
    for (u32 i = 0; i < layer_count; ++i)
        if (layers[i] == &layer) return;
    // Checked after the duplicate search, so adding a known layer again is still accepted when all
    // eight slots are taken.
    TW_ASSERT(layer_count < MAX_LAYERS, "Too many application layers");
    layers[layer_count++] = &layer;
}

void clear() {
    layer_count = 0;
}

void start(Application &application) {
    for (u32 i = 0; i < layer_count; ++i)
        if (layers[i]->start) layers[i]->start(application);
}

void load_script_modules(LuaEnvironment &env, Application &application, Allocator &allocator) {
    for (u32 i = 0; i < layer_count; ++i)
        if (layers[i]->load_script_modules) layers[i]->load_script_modules(env, application, allocator);
}

void update(float dt) {
    for (u32 i = 0; i < layer_count; ++i)
        if (layers[i]->update) layers[i]->update(dt);
}

void shutdown_game() {
    for (u32 i = layer_count; i-- > 0;)
        if (layers[i]->shutdown_game) layers[i]->shutdown_game();
}

void shutdown() {
    for (u32 i = layer_count; i-- > 0;)
        if (layers[i]->shutdown) layers[i]->shutdown();
}

bool user_data_folder(char *out, u32 size) {
    for (u32 i = 0; i < layer_count; ++i)
        if (layers[i]->user_data_folder && layers[i]->user_data_folder(out, size)) return true;
    // A layer that declined may have written to the buffer, so it is emptied here; with size 0
    // there is no byte to write.
    if (size) out[0] = 0;
    return false;
}

u32 read_voice_samples(u32 playing_id, void *out, u32 bytes) {
    for (u32 i = 0; i < layer_count; ++i)
        if (layers[i]->read_voice_samples) return layers[i]->read_voice_samples(playing_id, out, bytes);
    return 0;
}

void *voice_lock() {
    for (u32 i = 0; i < layer_count; ++i)
        if (layers[i]->voice_lock) return layers[i]->voice_lock();
    return nullptr;
}

} // namespace tarrowen::application_layers
