/* A stand-in for the lighting vendor's library, for the lighting service's tests. It pretends to
 * drive the configured devices and records every call as a line of text, which the test reads
 * through the fake_lfx_* functions after loading the same file itself. */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Default visibility keeps these functions in the library's dynamic symbol table even when the
   build hides symbols, so they can be looked up by name after loading. */
#define EXPORT __attribute__((visibility("default")))

struct position {
    unsigned char x, y, z;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
/* The recorded lines, each ended by a newline but with no terminator. Only the first calls_length
   bytes count, and lock guards both. */
static char calls[65536];
static size_t calls_length;

static unsigned initialize_result;
static unsigned device_count = 1;
static unsigned num_lights_result;
static unsigned lights_per_device = 2;
static unsigned reset_result;

/* Formats one line, appends it to the record and hands result straight back, so an exported
   function can log and answer in one statement. */
static unsigned record(unsigned result, const char *format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) n = 0;
    /* vsnprintf returns the length the full text would have had. At most 126 characters were
       stored, so a return of 200 is cut to 126 and the newline replaces the terminator at index
       126. */
    if ((size_t)n > sizeof line - 2) n = (int)sizeof line - 2;
    line[n++] = '\n';
    pthread_mutex_lock(&lock);
    /* A line that no longer fits is dropped whole, so the record never ends in half a line. */
    if (calls_length + (size_t)n < sizeof calls) {
        memcpy(calls + calls_length, line, (size_t)n);
        calls_length += (size_t)n;
    }
    pthread_mutex_unlock(&lock);
    return result;
}

EXPORT void fake_lfx_configure(unsigned initialize, unsigned devices, unsigned num_lights, unsigned lights,
                               unsigned reset) {
    pthread_mutex_lock(&lock);
    initialize_result = initialize;
    device_count = devices;
    num_lights_result = num_lights;
    lights_per_device = lights;
    reset_result = reset;
    /* New settings also start a new record; fake_lfx_clear_calls empties it without touching the
       settings. */
    calls_length = 0;
    pthread_mutex_unlock(&lock);
}

/* Copies the calls so far, terminated; returns their length. */
EXPORT size_t fake_lfx_calls(char *out, size_t capacity) {
    pthread_mutex_lock(&lock);
    /* One byte is kept for the terminator: a capacity of 10 yields at most 9 characters. The
       capacity must be at least 1. */
    size_t n = calls_length < capacity - 1 ? calls_length : capacity - 1;
    memcpy(out, calls, n);
    out[n] = 0;
    pthread_mutex_unlock(&lock);
    return n;
}

EXPORT void fake_lfx_clear_calls(void) {
    pthread_mutex_lock(&lock);
    calls_length = 0;
    pthread_mutex_unlock(&lock);
}

EXPORT unsigned LFX_Initialize(void) {
    return record(initialize_result, "Initialize");
}

EXPORT unsigned LFX_Release(void) {
    return record(0, "Release");
}

EXPORT unsigned LFX_Reset(void) {
    return record(reset_result, "Reset");
}

EXPORT unsigned LFX_Update(void) {
    return record(0, "Update");
}

EXPORT unsigned LFX_GetNumDevices(unsigned *count) {
    *count = device_count;
    return record(0, "GetNumDevices");
}

EXPORT unsigned LFX_GetDeviceDescription(unsigned device, char *description, unsigned size,
                                         unsigned char *type) {
    snprintf(description, size, "device %u", device);
    *type = (unsigned char)(device == 0 ? 6 : 42); /* a keyboard, then an unknown code */
    return record(0, "GetDeviceDescription(%u)", device);
}

/* A configured failure also reports zero lights, whatever lights_per_device says. */
EXPORT unsigned LFX_GetNumLights(unsigned device, unsigned *count) {
    *count = num_lights_result == 0 ? lights_per_device : 0;
    return record(num_lights_result, "GetNumLights(%u)", device);
}

#ifndef FAKE_LFX_INCOMPLETE
/* Defining FAKE_LFX_INCOMPLETE builds a library that lacks just this symbol. The colour is not
   recorded, only the two indices. */
EXPORT unsigned LFX_SetLightColor(unsigned device, unsigned light, const void *color) {
    return record(0, "SetLightColor(%u, %u)", device, light);
}
#endif

EXPORT unsigned LFX_GetLightColor(unsigned device, unsigned light, void *color) {
    return record(0, "GetLightColor(%u, %u)", device, light);
}

EXPORT unsigned LFX_GetLightDescription(unsigned device, unsigned light, char *description, unsigned size) {
    snprintf(description, size, "light %u.%u", device, light);
    return record(0, "GetLightDescription(%u, %u)", device, light);
}

EXPORT unsigned LFX_GetLightLocation(unsigned device, unsigned light, struct position *at) {
    /* Lights are spread along x: light 0 at 0, light 1 at 50, light 2 at 100. Light 6 would wrap,
       as 300 does not fit a byte. */
    at->x = (unsigned char)(50 * light);
    at->y = 100;
    at->z = 0;
    return record(0, "GetLightLocation(%u, %u)", device, light);
}

EXPORT unsigned LFX_Light(unsigned location_mask, unsigned color) {
    return record(0, "Light(%x, %x)", location_mask, color);
}
