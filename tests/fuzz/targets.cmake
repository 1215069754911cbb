# One line per libFuzzer target; see ulm_fuzz_target in the top-level CMakeLists.txt.
ulm_fuzz_target(expression_program LIBS foundation)
ulm_fuzz_target(vector_program LIBS foundation)
ulm_fuzz_target(settings_parser LIBS foundation)
ulm_fuzz_target(console_input LIBS foundation)
ulm_fuzz_target(blob_aggregate_load LIBS wendralruntime)
ulm_fuzz_target(blob_file_read LIBS wendralruntime)
ulm_fuzz_target(input_archive LIBS foundation)
ulm_fuzz_target(file_path LIBS foundation)
