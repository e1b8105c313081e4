#!/usr/bin/env bash
# Wall time of `zansvm tune` with one job and with every core on a generated
# 2000-row, 3-class set (5 continuous predictors, noisy linear boundaries),
# default grid (7 C x 5 gamma, 5 folds: 175 builds of 1600 rows). The two
# runs alternate, ROUNDS times, and the medians are compared; the outputs of
# every run must be identical.
#   bench/tune-scaling.sh [BUILD_DIR]   (default build/; ROUNDS=3, JOBS=nproc)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/tools/zansvm"
rounds="${ROUNDS:-3}"
jobs="${JOBS:-$(nproc)}"
[ -x "$tool" ] || { echo "tune-scaling: no tool at $tool; build it first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { srand(7); print "a,b,c,d,e,label";
  for (i = 0; i < 2000; i++) {
    a = rand(); b = rand(); c = rand(); d = rand(); e = rand();
    s = a + b - c + 0.5 * d * e + 0.3 * (rand() - 0.5);
    printf "%.5f,%.5f,%.5f,%.5f,%.5f,%s\n", a, b, c, d, e, (s < 0.4 ? "low" : (s < 0.9 ? "mid" : "high")) } }' \
    > "$work/data.csv"

run() {  # jobs round -> seconds
    local start end
    start=$(date +%s.%N)
    "$tool" tune --data "$work/data.csv" --target label --jobs "$1" -q > "$work/out-$1-$2.txt"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

one=() all=()
for ((r = 0; r < rounds; r++)); do
    one+=("$(run 1 "$r")")
    all+=("$(run "$jobs" "$r")")
    echo "round $((r + 1)): 1 job ${one[-1]} s, $jobs jobs ${all[-1]} s"
done
for f in "$work"/out-*.txt; do
    cmp -s "$f" "$work/out-1-0.txt" || { echo "tune-scaling: $f differs from the one-job output" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
m1=$(median "${one[@]}")
mn=$(median "${all[@]}")
speedup=$(awk -v a="$m1" -v b="$mn" 'BEGIN { print a / b }')
wanted=$(awk -v n="$jobs" 'BEGIN { print 0.6 * n }')
printf 'median wall time: 1 job %.2f s, %d jobs %.2f s; speed-up %.2f (wanted >= %.1f); load average now: %s\n' \
    "$m1" "$jobs" "$mn" "$speedup" "$wanted" "$(cut -d' ' -f1-3 /proc/loadavg)"
grep '^Best:' "$work/out-1-0.txt"
