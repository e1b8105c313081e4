#!/usr/bin/env bash
# Side-by-side timing of the zansvm tool and a peer SVM program (LIBSVM's
# svm-train / svm-predict from Debian's libsvm-tools, run as black boxes) on
# generated data, one process at a time, alternating the two, median of the
# repetitions. Prints one table row per case with the ratio ours / peer.
#
#   bench/compare-peer.sh [--build DIR] [--work DIR] [--reps N] [--cases "a b ..."] [--baseline SRC]
#
# --baseline SRC also builds the tool of another source tree (an earlier
# commit, say from git worktree or git archive) and times it in the same
# rounds, so that before and after are measured under the same load.
#
# Cases (dense rows of features uniform in [0, 1], 2 classes, RBF, tolerance
# 0.001, gamma 0.5 and C 1 unless the name says otherwise):
#   n2000 n5000 n10000 n20000 classes3 gamma2c10 features4 sparse500 score
# The data is in [0, 1] already, so our tool runs with --no-scaling and both
# programs see the same numbers. Ours runs with the tool's defaults otherwise
# (probabilities fitted, shrinking as the settings default); the peer with
# its defaults (shrinking on, 100 MB column cache, no probability model)
# apart from -g, -c and -e. The score case trains both with probabilities
# (the peer with -b 1) on the 10000-row data and scores 10000 other records:
# ours is timed over reading and scoring the records (the tool's stage
# times), the peer over the whole svm-predict -b 1 run.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-peer"
work="${TMPDIR:-/tmp}/zansvm-peer"
reps=3
cases="n2000 n5000 n10000 n20000 classes3 gamma2c10 features4 sparse500 score"
baseline=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --reps) reps=$2; shift 2 ;;
        --cases) cases=$2; shift 2 ;;
        --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
        *) echo "compare-peer: unknown argument $1" >&2; exit 2 ;;
    esac
done

# Both programs single-threaded, whatever the peer was built with.
export OMP_NUM_THREADS=1

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZANSVM_BUILD_TESTS=OFF -DZANSVM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target zansvm_tool -j8 >/dev/null
ours="$build/tools/zansvm"
base=""
if [ -n "$baseline" ]; then
    cmake -S "$baseline" -B "$build-baseline" -DCMAKE_BUILD_TYPE=Release -DZANSVM_BUILD_TESTS=OFF \
        -DZANSVM_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build-baseline" --target zansvm_tool -j8 >/dev/null
    base="$build-baseline/tools/zansvm"
fi

# The peer is for this script only: the project's dependencies do not include it.
if ! command -v svm-train >/dev/null 2>&1 || ! command -v svm-predict >/dev/null 2>&1; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "compare-peer: installing libsvm-tools" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends libsvm-tools >/dev/null
fi

mkdir -p "$work"

# gen NAME ROWS FEATURES CLASSES DENSITY SEED: NAME.csv for our tool (header,
# target column y last) and NAME.svm in the peer's sparse text format
# (1-based indices, zeros left out). The target is a noisy function of the
# features, so that many rows become support vectors.
gen() {
    local name=$1 rows=$2 features=$3 classes=$4 density=$5 seed=$6
    [ -s "$work/$name.csv" ] && [ -s "$work/$name.svm" ] && return 0
    awk -v rows="$rows" -v p="$features" -v k="$classes" -v density="$density" -v seed="$seed" \
        -v csv="$work/$name.csv" -v svm="$work/$name.svm" 'BEGIN {
        srand(seed)
        header = ""
        for (f = 1; f <= p; f++) header = header "x" f ","
        print header "y" > csv
        for (r = 0; r < rows; r++) {
            s = 0
            line = ""
            sparse = ""
            for (f = 1; f <= p; f++) {
                v = 0
                if (density >= 1 || rand() < density) v = sprintf("%.6f", rand()) + 0
                x[f] = v
                line = line v ","
                if (v != 0) sparse = sparse " " f ":" v
            }
            if (density >= 1) {
                half = int((p + 1) / 2)
                for (f = 1; f <= half; f++) s += x[f]
                s = s - half / 2 + 0.5 * sin(6 * x[p])
                s /= sqrt(half / 12)
            } else {
                for (f = 1; f <= p; f++) s += (f <= p / 2 ? x[f] : -x[f])
                s /= sqrt(p * density / 3)
            }
            # Box-Muller noise
            u1 = rand(); if (u1 < 1e-12) u1 = 1e-12
            s += 0.6 * sqrt(-2 * log(u1)) * cos(6.283185307179586 * rand())
            if (k == 2) c = (s > 0) ? 1 : 2
            else c = (s < -0.5) ? 1 : ((s > 0.5) ? 3 : 2)
            print line c > csv
            print c sparse > svm
        }
    }'
}

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Seconds of one run of our tool's train; its stage lines go to $work/ours.log.
run_ours() {
    local tool=$1 name=$2 gamma=$3 c=$4
    local t0 t1
    t0=$(now)
    "$tool" train --data "$work/$name.csv" --target y --categorical y --kernel rbf --gamma "$gamma" --C "$c" \
        --tolerance 0.001 --no-scaling --progress lines >"$work/ours.out" 2>"$work/ours.log" || true
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

run_peer() {
    local name=$1 gamma=$2 c=$3
    local t0 t1
    t0=$(now)
    svm-train -s 0 -t 2 -g "$gamma" -c "$c" -e 0.001 "$work/$name.svm" "$work/peer.model" >/dev/null
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

if [ -n "$base" ]; then
    printf '| case | zansvm s | peer s | zansvm / peer | baseline s | baseline / peer |\n|---|---|---|---|---|---|\n'
else
    printf '| case | zansvm s | peer s | zansvm / peer |\n|---|---|---|---|\n'
fi

# Medians and ratios of one row; the baseline columns when there is one.
row() {
    local label=$1 mo=$2 mp=$3 mb=$4
    awk -v l="$label" -v a="$mo" -v b="$mp" -v c="$mb" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.2f |", l, a, b, a / b
        if (c != "") printf " %.2f | %.2f |", c, c / b
        printf "\n" }'
}

train_case() {
    local label=$1 name=$2 gamma=$3 c=$4
    local o=() p=() b=() i status=""
    for ((i = 0; i < reps; i++)); do
        o+=("$(run_ours "$ours" "$name" "$gamma" "$c")")
        # A failed build is timed all the same; the row says so.
        grep -q "^zansvm: error" "$work/ours.log" &&
            status=" (zansvm: $(grep -m1 '^zansvm: error' "$work/ours.log" | cut -c9-60))"
        p+=("$(run_peer "$name" "$gamma" "$c")")
        [ -n "$base" ] && b+=("$(run_ours "$base" "$name" "$gamma" "$c")")
    done
    local mb=""
    [ -n "$base" ] && mb=$(median "${b[@]}")
    row "$label$status" "$(median "${o[@]}")" "$(median "${p[@]}")" "$mb"
}

# Seconds our tool spends reading and scoring the score records, from its stage times.
score_ours() {
    local tool=$1
    "$tool" train --data "$work/n10000.csv" --target y --categorical y --kernel rbf --gamma 0.5 --C 1 \
        --tolerance 0.001 --no-scaling --progress lines --score "$work/score10000.csv" \
        --predictions "$work/ours.pred.csv" >"$work/ours.out" 2>"$work/ours.log" || true
    awk -v f="score10000.csv" 'index($0, f) && ($2 == "read" || $2 == "scored") {
        t += substr($(NF - 1), 2) + 0 } END { printf "%.3f", t }' "$work/ours.log"
}

score_case() {
    gen n10000 10000 20 2 1 10
    gen score10000 10000 20 2 1 11
    local o=() p=() b=() i t0 t1 svs
    for ((i = 0; i < reps; i++)); do
        o+=("$(score_ours "$ours")")
        [ -s "$work/peer.prob.model" ] ||
            svm-train -s 0 -t 2 -g 0.5 -c 1 -e 0.001 -b 1 "$work/n10000.svm" "$work/peer.prob.model" >/dev/null
        t0=$(now)
        svm-predict -b 1 "$work/score10000.svm" "$work/peer.prob.model" "$work/peer.pred" >/dev/null
        t1=$(now)
        p+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
        [ -n "$base" ] && b+=("$(score_ours "$base")")
    done
    svs=$(awk '$1 == "total_sv" { print $2 }' "$work/peer.prob.model")
    local mo mp mb=""
    mo=$(median "${o[@]}")
    mp=$(median "${p[@]}")
    [ -n "$base" ] && mb=$(median "${b[@]}")
    row "$(awk -v a="$mo" -v b="$mp" -v sv="$svs" 'BEGIN {
        printf "scoring 10000 records (peer: %s support vectors), records/s %.0f vs %.0f, throughput %.2f x", sv,
               10000 / a, 10000 / b, b / a }')" "$mo" "$mp" "$mb"
}

for case_name in $cases; do
    case "$case_name" in
        n2000) gen n2000 2000 20 2 1 1; train_case "2000 rows" n2000 0.5 1 ;;
        n5000) gen n5000 5000 20 2 1 2; train_case "5000 rows" n5000 0.5 1 ;;
        n10000) gen n10000 10000 20 2 1 10; train_case "10000 rows" n10000 0.5 1 ;;
        n20000) gen n20000 20000 20 2 1 4; train_case "20000 rows" n20000 0.5 1 ;;
        classes3) gen classes3 10000 20 3 1 5; train_case "10000 rows, 3 classes" classes3 0.5 1 ;;
        gamma2c10) gen n10000 10000 20 2 1 10; train_case "10000 rows, gamma 2, C 10" n10000 2 10 ;;
        features4) gen features4 10000 4 2 1 7; train_case "10000 rows, 4 features" features4 0.5 1 ;;
        sparse500) gen sparse500 5000 500 2 0.02 8; train_case "5000 rows x 500 columns, 2 % non-zero" sparse500 0.5 1 ;;
        score) score_case ;;
        *) echo "compare-peer: unknown case $case_name" >&2; exit 2 ;;
    esac
done
