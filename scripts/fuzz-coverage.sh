#!/usr/bin/env bash
# Line coverage of a fuzz target's corpus: builds the fuzz targets again with
# clang's source-based coverage (in build-fuzz-coverage/, or
# $ZANSVM_FUZZ_COVERAGE_DIR), replays every input once and reports the lines
# run over the folders the target exercises:
#
#   scripts/fuzz-coverage.sh TARGET [CORPUS...]
#
# The inputs are the seeds (tests/fuzz/corpus/TARGET/) and what
# scripts/run-fuzz.sh found (build-fuzz/fuzz/TARGET/corpus, or under
# $ZANSVM_FUZZ_BUILD_DIR), or the CORPUS folders given. The folders measured
# follow from the target (host_api: the library's folders and the evaluator;
# tool and csv_reader: tools/; pmml_reader: evaluator/), or
# $ZANSVM_COVERAGE_FOLDERS (space separated). Writes
# build-fuzz-coverage/coverage/TARGET/report.txt (per file and in total) and
# lines.txt (every line with its count, for finding what is never run).
# Installs clang and llvm-14 (llvm-profdata, llvm-cov) with apt-get if missing.
# Not part of CI.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 TARGET [CORPUS...]" >&2
    exit 2
fi
target="$1"
shift

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
absolute() {
    case "$1" in
        /*) echo "$1" ;;
        *) echo "$root/$1" ;;
    esac
}
build="$(absolute "${ZANSVM_FUZZ_COVERAGE_DIR:-build-fuzz-coverage}")"
fuzzbuild="$(absolute "${ZANSVM_FUZZ_BUILD_DIR:-build-fuzz}")"
jobs="${ZANSVM_JOBS:-$(nproc 2>/dev/null || echo 2)}"

bash "$root/scripts/install-deps.sh" --fuzz
if ! command -v llvm-profdata-14 >/dev/null || ! command -v llvm-cov-14 >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y llvm-14
fi

# The fuzz build with coverage mapping on top; a program the build itself
# runs (the tool writing its manual pages) writes its counts out of the way.
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DZANSVM_FUZZ=ON \
    -DZANSVM_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags"
LLVM_PROFILE_FILE="$build/build-%p.profraw" cmake --build "$build" -j "$jobs" --target "fuzz_$target"

exe="$build/tests/fuzz/fuzz_$target"
if [ ! -x "$exe" ]; then
    echo "fuzz-coverage: no target $target (see $build/fuzz-targets.txt)" >&2
    exit 2
fi

# Absolute paths: a target may change its working folder.
corpora=()
for c in "$@"; do corpora+=("$(cd "$c" && pwd)"); done
if [ ${#corpora[@]} -eq 0 ]; then
    seeds="$(awk -F '\t' -v name="$target" '$1 == name { print $3 }' "$build/fuzz-targets.txt")"
    [ -n "$seeds" ] && corpora+=("$seeds")
    [ -d "$fuzzbuild/fuzz/$target/corpus" ] && corpora+=("$fuzzbuild/fuzz/$target/corpus")
fi
if [ ${#corpora[@]} -eq 0 ]; then
    echo "fuzz-coverage: no inputs for $target" >&2
    exit 1
fi

if [ -n "${ZANSVM_COVERAGE_FOLDERS:-}" ]; then
    read -r -a folders <<<"$ZANSVM_COVERAGE_FOLDERS"
else
    case "$target" in
        host_api) folders=(core interface model data kernel solver classifier regressor pmml driver evaluator) ;;
        tool | csv_reader) folders=(tools) ;;
        pmml_reader) folders=(evaluator) ;;
        *) folders=(core interface model data kernel solver classifier regressor pmml driver evaluator tools) ;;
    esac
fi
sources=()
for f in "${folders[@]}"; do sources+=("$root/$f"); done

work="$build/coverage/$target"
rm -rf "$work"
mkdir -p "$work/raw"
# Every input once, no mutation: files given as arguments are run one by one
# (a folder would be a corpus to fuzz from). Each instrumented library keeps
# its own counts (%m); leaks are run-fuzz's business, not this one's.
echo "fuzz-coverage: replaying ${corpora[*]}"
find "${corpora[@]}" -type f -print0 | sort -z >"$work/inputs"
inputs="$(tr -cd '\0' <"$work/inputs" | wc -c)"
LLVM_PROFILE_FILE="$work/raw/%m-%p.profraw" ASAN_OPTIONS="detect_leaks=0" \
    xargs -0 -n 200 "$exe" -timeout=10 -rss_limit_mb=2048 <"$work/inputs" >"$work/replay.log" 2>&1 || {
    echo "fuzz-coverage: the replay failed; the end of its log:" >&2
    tail -n 40 "$work/replay.log" >&2
    exit 1
}
llvm-profdata-14 merge -sparse "$work"/raw/*.profraw -o "$work/merged.profdata"

objects=("$exe")
while IFS= read -r lib; do
    objects+=(-object "$lib")
done < <(find "$build" -maxdepth 2 -name 'lib*.so*' -type f | sort)

llvm-cov-14 report "${objects[@]}" -instr-profile="$work/merged.profdata" "${sources[@]}" >"$work/report.txt"
llvm-cov-14 show "${objects[@]}" -instr-profile="$work/merged.profdata" "${sources[@]}" >"$work/lines.txt"
sed -e "s|$root/||" "$work/report.txt"
total="$(awk '$1 == "TOTAL" { print $(NF - 3) }' "$work/report.txt")"
echo "fuzz-coverage: $target line coverage over ${folders[*]}: $total ($inputs inputs)"
echo "fuzz-coverage: per file: $work/report.txt; every line: $work/lines.txt"
