#!/usr/bin/env bash
# Installs what is missing, builds the library, its tests and benchmarks, and runs every test:
# once in an optimised build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# builds and runs the examples against the installed package, runs the fuzz targets, and runs the
# test of the TIN reader's threaded linking under ThreadSanitizer.
# Each stage prints its wall time, and the run ends with a table of them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  times+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
  echo "== $name: $((SECONDS - start)) s"
}

# Each build sets every option it relies on: CMake remembers the options a folder was configured
# with, and another command (a host's build without tests, say) may have configured it before.
# A stage that runs no test fails.
#
# The optimised build: the library and the benchmarks at -O2, the tests' own sources at -Og,
# without debug information (which would double the time of the build).
optimised_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DMC_TEST_COMPILE_OPTIONS=-Og -DMC_BUILD_TESTS=ON -DMC_BUILD_BENCH=ON \
    -DMC_SANITIZE=OFF -DMC_FUZZ=OFF -DMC_TSAN=OFF >/dev/null
  cmake --build build -j"$jobs"
}

# The example host programs, built against the installed package (under build/stage) at their
# compiler's default standard, and run: the TIN example, and the conversion example on a small
# design of the tests into a temporary folder (its parser plug-in found beside the installed
# library).
example() {
  rm -rf build/stage
  cmake --install build --prefix build/stage >/dev/null
  cmake -S examples -B build/example -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/stage" >/dev/null
  cmake --build build/example -j"$jobs"
  ./build/example/tin_example build/example
  local out
  out=$(mktemp -d)
  ./build/example/convert_example tests/plugins/landxml/site.xml "$out" || { rm -rf "$out"; return 1; }
  rm -rf "$out"
}

# One clang build serves the sanitizer tests and the fuzz targets: the library with ASan, UBSan
# and the fuzzer's coverage instrumentation, the test programs with the sanitizers, the fuzz
# targets with libFuzzer. Line tables only, for the sanitizers' stack traces; the library at
# -O1, the tests' own sources at -O0.
sanitizer_build() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DMC_TEST_COMPILE_OPTIONS=-O0 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DMC_BUILD_TESTS=ON -DMC_BUILD_BENCH=OFF -DMC_SANITIZE=ON -DMC_FUZZ=ON -DMC_TSAN=OFF >/dev/null
  cmake --build build-sanitize -j"$jobs"
}

# The TIN reader's linking on several threads under ThreadSanitizer: a clang build of the
# libraries up to the surfaces and of the one test program of tests/surfaces/threads, at -O1.
thread_sanitizer() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DMC_TEST_COMPILE_OPTIONS=-O0 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DMC_BUILD_TESTS=ON -DMC_BUILD_BENCH=OFF -DMC_SANITIZE=OFF -DMC_FUZZ=OFF -DMC_TSAN=ON >/dev/null
  cmake --build build-tsan -j"$jobs" --target test_surfaces_threads
  TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/test_surfaces_threads --gtest_brief=1
}

stage "setup" ./scripts/setup.sh
stage "optimised build" optimised_build
stage "optimised tests" ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
stage "example" example
stage "sanitizer and fuzz build" sanitizer_build
stage "sanitizer tests" ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs"
# Every fuzz target over its seeds and regression cases, then 5 seconds of new inputs each; a
# crash, leak, sanitizer report or time-out fails.
stage "fuzz targets" env JOBS="$jobs" MC_FUZZ_BUILD=build-sanitize ./scripts/fuzz.sh --ci
stage "thread sanitizer test" thread_sanitizer

echo "== stage times"
printf '%s\n' "${times[@]}"
