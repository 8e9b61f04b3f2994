#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/*.cpp) with clang, libFuzzer, ASan and UBSan in build-fuzz/ and
# runs them.
#
#   scripts/fuzz.sh [--runs=N] [TARGET...]   each target (all when none is named) for N inputs
#                                            (default 1,000,000)
#   scripts/fuzz.sh --ci                     what CI runs: every target over its seeds and
#                                            regression cases, then 5 seconds of new inputs each
#
# A long run grows a work corpus in build-fuzz/corpus/<target>/ (never in the repository) from
# fuzz/seeds/<target>/ and fuzz/regressions/<target>/. An input that crashes, leaks, trips a
# sanitizer or times out is copied to fuzz/regressions/<target>/: fix the defect, add a unit
# test, and commit the input with the fix. Any finding makes the script fail. JOBS sets the
# build's parallelism (default: all cores); MC_FUZZ_BUILD an existing fuzzing build to use.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=0
runs=1000000
targets=()
for arg in "$@"; do
  case "$arg" in
    --ci) ci=1 ;;
    --runs=*) runs=${arg#--runs=} ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    -*) echo "fuzz: unknown option $arg" >&2; exit 2 ;;
    *) targets+=("$arg") ;;
  esac
done

# MC_FUZZ_BUILD names a build folder already configured with -DMC_FUZZ=ON (CI's sanitizer
# build, which also holds the tests); without it the script keeps a build of its own.
build=${MC_FUZZ_BUILD:-build-fuzz}
if [ -z "${MC_FUZZ_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DMC_FUZZ=ON -DMC_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target fuzz_all

if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# Every run: a time-out of 10 s per input, 2 GB of memory, inputs of up to 4 KB; leaks and
# sanitizer reports end the run with an error.
common=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz: no target $t (fuzz/$t.cpp)" >&2
    exit 2
  fi
  inputs=()
  for d in "fuzz/seeds/$t" "fuzz/regressions/$t"; do [ -d "$d" ] && inputs+=("$d"); done
  artifacts="$build/artifacts/$t"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  if [ "$ci" -eq 1 ]; then
    work="$build/ci-corpus/$t"
    rm -rf "$work"
    mkdir -p "$work"
    echo "== $t: seeds and regression cases"
    ok=1
    "$exe" "${common[@]}" -runs=0 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$artifacts/replay.log" 2>&1 || ok=0
    if [ "$ok" -eq 1 ]; then
      echo "== $t: 5 seconds of new inputs"
      "$exe" "${common[@]}" -max_total_time=5 -artifact_prefix="$artifacts/" "$work" "${inputs[@]}" \
        >"$artifacts/run.log" 2>&1 || ok=0
    fi
    if [ "$ok" -eq 0 ]; then
      tail -n 60 "$artifacts"/*.log >&2
      failed+=("$t")
      continue
    fi
    grep -h '^stat::number_of_executed_units' "$artifacts/run.log" | sed "s/^/   $t /"
  else
    work="$build/corpus/$t"
    mkdir -p "$work"
    echo "== $t: $runs inputs (work corpus $work)"
    start=$(date +%s)
    ok=1
    "$exe" "${common[@]}" -runs="$runs" -artifact_prefix="$artifacts/" "$work" "${inputs[@]}" \
      >"$artifacts/run.log" 2>&1 || ok=0
    echo "   $(( $(date +%s) - start )) s; $(grep -h '^stat::\(number_of_executed_units\|average_exec_per_sec\|peak_rss_mb\)' \
      "$artifacts/run.log" | tr '\n' ' ')"
    found=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
    if [ "$ok" -eq 0 ] || [ -n "$found" ]; then
      mkdir -p "fuzz/regressions/$t"
      for f in $found; do cp "$f" "fuzz/regressions/$t/"; done
      tail -n 60 "$artifacts/run.log" >&2
      echo "fuzz: $t failed; its input is in fuzz/regressions/$t/ (commit it with the fix)" >&2
      failed+=("$t")
    fi
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets passed"
