# Sourced by tools/run.sh, tools/test.sh, tools/fuzz.sh and tools/tsan.sh from the clone's root: the ccache
# settings and the configurations they share.

# One cache outside the clone, shared by every clone on this machine: paths below the clone are
# hashed relative to it, so a fresh clone in another folder hits what an earlier one compiled.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  # Precompiled headers carry no timestamp (see ulm_test_settings), so they can be cached ...
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # ... and hashed through the checksum tools/pch-launcher.sh writes, which holds no paths.
  export CCACHE_PCH_EXTSUM=1
  # A miss takes its key from the compiler's dependency file instead of running the preprocessor
  # first: that pass was a sixth of a cold build.
  export CCACHE_DEPEND=1
fi

# The optimised g++ build of the engine, the plug-ins and the tools: what tools/run.sh plays and the
# test command's release runs play, one configuration so that both share the cached objects.
configure_release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULM_TESTS=OFF -DULM_WENDRAL_DEV=OFF >/dev/null
}

# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer: the tests and the fuzz
# targets come from the same objects. Line tables are what the sanitizers' reports read.
configure_sanitize() {
  CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DULM_FUZZ_TARGETS=ON >/dev/null
}

# The fuzz targets alone, optimised, with every coverage hook libFuzzer can use (comparison hints
# included): what tools/fuzz.sh explores with.
configure_fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DULM_FUZZ=ON -DULM_TESTS=OFF >/dev/null
}
