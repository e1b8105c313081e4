#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ (or $ZANSVM_FUZZ_BUILD_DIR) and
# runs each for SECONDS seconds, one after the other:
#
#   scripts/run-fuzz.sh SECONDS [TARGET...]
#
# With no TARGET, every target that was built runs. A crash, a sanitizer
# report, a leak, an input that runs over 10 s or over 2 GB fails the run
# (exit 1). Each target's log, the inputs it found and its crash files stay in
# build-fuzz/fuzz/<target>/; the seed corpus in the repository is only read.
# A target with a dictionary (tests/fuzz/<target>.dict) runs with it.
# A crash file replays with: build-fuzz/tests/fuzz/fuzz_<target> FILE
set -euo pipefail

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds="$1"
shift

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZANSVM_FUZZ_BUILD_DIR:-build-fuzz}"
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac
jobs="${ZANSVM_JOBS:-$(nproc 2>/dev/null || echo 2)}"

bash "$root/scripts/install-deps.sh" --fuzz
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DZANSVM_FUZZ=ON \
    -DZANSVM_BUILD_TESTS=OFF
cmake --build "$build" -j "$jobs"

manifest="$build/fuzz-targets.txt"
declare -A binary corpus
names=()
while IFS=$'\t' read -r name exe seeds; do
    [ -n "$name" ] || continue
    names+=("$name")
    binary[$name]="$exe"
    corpus[$name]="$seeds"
done <"$manifest"

if [ $# -gt 0 ]; then
    for name in "$@"; do
        if [ -z "${binary[$name]+set}" ]; then
            echo "run-fuzz: no target $name (built: ${names[*]:-none})" >&2
            exit 2
        fi
    done
    names=("$@")
fi
if [ ${#names[@]} -eq 0 ]; then
    echo "run-fuzz: no fuzz target was built" >&2
    exit 1
fi

# Leaks fail the run; a sanitizer report ends it at once with a stack.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"

passed=0
failed=0
failures=()
for name in "${names[@]}"; do
    work="$build/fuzz/$name"
    mkdir -p "$work/corpus" "$work/artifacts"
    log="$work/log"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$work/artifacts/" "$work/corpus")
    [ -n "${corpus[$name]}" ] && args+=("${corpus[$name]}")
    # A target's dictionary of tokens, when it has one: tests/fuzz/<target>.dict.
    dict="$root/tests/fuzz/$name.dict"
    [ -f "$dict" ] && args=(-dict="$dict" "${args[@]}")
    echo "run-fuzz: $name for ${seconds}s (log: $log)"
    set +e
    "${binary[$name]}" "${args[@]}" >"$log" 2>&1
    status=$?
    set -e
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    cover="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)"
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "run-fuzz: $name clean: ${runs:-?} inputs, ${cover:-cov: ?}"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "run-fuzz: $name FAILED (exit $status); the end of its log:" >&2
        tail -n 60 "$log" >&2
        ls "$work/artifacts" >&2 || true
    fi
done

echo "run-fuzz: ${passed} of ${#names[@]} targets clean${failures:+, failed: ${failures[*]}}"
[ "$failed" -eq 0 ]
