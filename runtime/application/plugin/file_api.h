/* The engine's tables for streams, archives, buffered readers and file systems (`get_engine_api`
 * ids 10, 11, 28 and 20), as plug-ins see them. Plain C; slots are addressed by index and never
 * move. Streams are the descriptors that the resource table's `open_stream` hands out. */
#pragma once

#include "application/plugin/engine_api.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Id 10. */
struct FileQueueApi {
    uint32_t (*stream_size)(void *stream);
    bool (*is_done)(void *stream); /* the stream's open has finished */
    /* Waits for the open and reads the stream through an archive in memory of the caller's
     * allocator (null when that fails); the stream's request is released. */
    void *(*make_input_archive)(void *stream, struct AllocatorApi *api, EngineAllocator *allocator);
    void (*release)(void *stream); /* gives up the stream's request without waiting */
    void (*destroy_input_archive)(void *archive, struct AllocatorApi *api, EngineAllocator *allocator);
};

/* Id 11. Positions are relative to the archive's start. */
struct InputArchiveApi {
    void (*read)(void *archive, void *destination, uint32_t bytes);
    void (*set_position)(void *archive, uint64_t position);
    uint32_t (*size)(void *archive);
    /* Moves the underlying reader to the archive's position and returns it. */
    void *(*flush)(void *archive);
};

/* Id 28, on a buffered reader: a window of bytes with a cursor. */
struct StreamReaderApi {
    void *(*array_data)(void *reader);
    uint32_t (*available)(void *reader); /* bytes in the window after the cursor */
    uint32_t (*advance)(void *reader, uint32_t bytes);
    /* Refills when fewer than `bytes` are left; the bytes available afterwards. */
    uint32_t (*ensure)(void *reader, uint32_t bytes);
    const void *(*cursor)(void *reader);
    uint32_t (*position)(void *reader);                        /* the data offset of the cursor */
    void (*stream_slot_1)(void *reader, uint64_t offset);      /* seek */
    void (*stream_slot_2)(void *reader, uint32_t chunk_bytes); /* read-ahead chunk size */
    uint32_t (*stream_slot_3)(void *reader, uint32_t minimum); /* refill */
    bool (*stream_slot_4)(void *reader);                       /* nothing outstanding */
};

/* Id 20. Paths are relative to the file system's root. */
struct FileSystemApi {
    void *(*make_file_system)(const char *directory); /* null when it cannot be made */
    void (*destroy_file_system)(void *file_system);   /* null is ignored */
    bool (*exists)(void *file_system, const char *path);
    void (*make_tree)(void *file_system, const char *path); /* the directory and missing parents */
};

#ifdef __cplusplus
}
#endif
