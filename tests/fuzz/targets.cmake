# One line per libFuzzer target; see ulm_fuzz_target in the top-level CMakeLists.txt.
