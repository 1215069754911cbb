#pragma once

struct FileQueueApi;
struct InputArchiveApi;
struct StreamReaderApi;
struct FileSystemApi;

namespace tarrowen {

// The tables of `get_engine_api` ids 10, 11, 28 and 20.
FileQueueApi *file_queue_api_table();
InputArchiveApi *input_archive_api_table();
StreamReaderApi *stream_reader_api_table();
FileSystemApi *file_system_api_table();

} // namespace tarrowen
