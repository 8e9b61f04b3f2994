#!/usr/bin/env bash
# Installs what is missing, builds the library, its tests and benchmarks, and runs every test:
# once in an optimised build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# builds and runs the example against the installed package, and runs the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMC_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The example host program, built against the installed package (under build/stage) at its
# compiler's default standard, and run.
rm -rf build/stage
cmake --install build --prefix build/stage >/dev/null
cmake -S examples -B build/example -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/stage" >/dev/null
cmake --build build/example -j"$jobs"
./build/example/tin_example build/example

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMC_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# The fuzz targets (clang, libFuzzer, ASan, UBSan): every target over its seeds and regression
# cases, then 5 seconds of new inputs each; a crash, leak, sanitizer report or time-out fails.
JOBS="$jobs" ./scripts/fuzz.sh --ci
