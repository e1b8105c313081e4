#!/usr/bin/env bash
# Side-by-side timing of the zansvm tool and a peer SVM program (LIBSVM's
# svm-train / svm-predict from Debian's libsvm-tools, run as black boxes) on
# generated data, one process at a time pinned to one core, alternating the
# two, median of the repetitions. Prints one table row per data set with the
# ratio ours / peer of the wall times and of the processor times (user and
# system, which load from other processes inflates much less), and the
# largest ratios of each case.
#
#   bench/compare-peer.sh [--build DIR] [--work DIR] [--reps N] [--cases "a b ..."]
#                         [--sets "sum blobs ring"] [--table plain|prob|both]
#                         [--core N] [--baseline SRC]
#
# --baseline SRC also builds the tool of another source tree (an earlier
# commit, say from git archive) and times it in the same rounds, so that
# before and after are measured under the same load.
#
# Cases (features in [0, 1], 2 classes, RBF, tolerance 0.001, gamma 0.5 and
# C 1 unless the name says otherwise):
#   n2000 n5000 n10000 n20000 (20 features), classes3 (10000 rows, 3 classes),
#   gamma2c10 (10000 rows, gamma 2, C 10), features4 (10000 rows, 4 features,
#   gamma 2), sparse500 (5000 rows x 500 columns, 2 % non-zero, gamma 0.05,
#   C 10), score
# Each training case runs on three data sets of its shape, each from its own
# generator and seed (--sets chooses among them):
#   sum    the class is the sign of a noisy sum of half the features (sparse:
#          of the first half minus the second half)
#   blobs  one Gaussian cloud per class around a random centre, clipped to
#          [0, 1] (sparse: each class switches on its own columns more often)
#   ring   the class is the distance from the centre, with noise (sparse:
#          column frequencies falling like 1/rank, class by a weighted sum)
# The data is in [0, 1] already, so our tool runs with --no-scaling and both
# programs see the same numbers. --table plain (the default) times ours with
# --no-probability against the peer without -b; prob times both with
# probabilities (ours by default, the peer with -b 1); both prints both
# tables. Otherwise ours runs with the tool's defaults (no shrinking), the
# peer with its own (shrinking on, 100 MB column cache) apart from -g, -c
# and -e. The score case trains both with probabilities on the n10000 sum
# data and scores 10000 other records: ours is timed over reading and
# scoring the records (the tool's stage times), the peer over the whole
# svm-predict -b 1 run.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-peer"
work="${TMPDIR:-/tmp}/zansvm-peer"
reps=3
cases="n2000 n5000 n10000 n20000 classes3 gamma2c10 features4 sparse500 score"
sets="sum blobs ring"
table=plain
core=$(($(nproc) - 1))
baseline=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --reps) reps=$2; shift 2 ;;
        --cases) cases=$2; shift 2 ;;
        --sets) sets=$2; shift 2 ;;
        --table) table=$2; shift 2 ;;
        --core) core=$2; shift 2 ;;
        --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
        *) echo "compare-peer: unknown argument $1" >&2; exit 2 ;;
    esac
done
case "$table" in plain | prob | both) ;; *) echo "compare-peer: --table plain, prob or both" >&2; exit 2 ;; esac

# Both programs single-threaded, whatever the peer was built with, on one core.
export OMP_NUM_THREADS=1
pin=(taskset -c "$core")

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

# gen GENERATOR ROWS FEATURES CLASSES DENSITY SEED: prints the data set's
# name and writes NAME.csv for our tool (header, target column y last) and
# NAME.svm in the peer's sparse text format (1-based indices, zeros left
# out). Every target is noisy, so that many rows become support vectors.
gen() {
    local generator=$1 rows=$2 features=$3 classes=$4 density=$5 seed=$6
    local name="$generator-${rows}x$features"
    [ "$classes" != 2 ] && name="$name-k$classes"
    [ "$density" != 1 ] && name="$name-d$density"
    name="$name-s$seed"
    echo "$name"
    [ -s "$work/$name.csv" ] && [ -s "$work/$name.svm" ] && return 0
    awk -v gen="$generator" -v rows="$rows" -v p="$features" -v k="$classes" -v density="$density" \
        -v seed="$seed" -v csv="$work/$name.csv" -v svm="$work/$name.svm" '
    function gauss(   u1) {
        u1 = rand(); if (u1 < 1e-12) u1 = 1e-12
        return sqrt(-2 * log(u1)) * cos(6.283185307179586 * rand())
    }
    # The class of a score s: the sign for two classes, three bands for three.
    function classOf(s) {
        if (k == 2) return (s > 0) ? 1 : 2
        return (s < -0.5) ? 1 : ((s > 0.5) ? 3 : 2)
    }
    BEGIN {
        srand(seed)
        header = ""
        for (f = 1; f <= p; f++) header = header "x" f ","
        print header "y" > csv
        # blobs: a centre per class; ring: the weights of the sparse score.
        for (c = 1; c <= k; c++) for (f = 1; f <= p; f++) centre[c, f] = 0.25 + 0.5 * rand()
        for (f = 1; f <= p; f++) weight[f] = gauss()
        harmonic = 0
        for (f = 1; f <= p; f++) harmonic += 1 / f
        for (r = 0; r < rows; r++) {
            s = 0
            c = 1 + int(rand() * k)
            for (f = 1; f <= p; f++) {
                v = 0
                if (density >= 1) {
                    if (gen == "blobs") {
                        v = centre[c, f] + 0.3 * gauss()
                        v = v < 0 ? 0 : (v > 1 ? 1 : v)
                    } else {
                        v = rand()
                    }
                } else {
                    on = density
                    if (gen == "blobs") on = (f % k == c - 1) ? 1.6 * density : 0.4 * density + 0.2 * density * (k - 2)
                    if (gen == "ring") on = density * p / (f * harmonic)
                    if (rand() < on) v = rand()
                }
                x[f] = sprintf("%.6f", v) + 0
            }
            if (gen == "sum") {
                if (density >= 1) {
                    half = int((p + 1) / 2)
                    for (f = 1; f <= half; f++) s += x[f]
                    s = (s - half / 2 + 0.5 * sin(6 * x[p])) / sqrt(half / 12)
                } else {
                    for (f = 1; f <= p; f++) s += (f <= p / 2 ? x[f] : -x[f])
                    s /= sqrt(p * density / 3)
                }
                y = classOf(s + 0.6 * gauss())
            } else if (gen == "blobs") {
                # Labels kept with probability 0.85, else another class.
                y = c
                if (rand() < 0.15) y = 1 + (c + int(rand() * (k - 1))) % k
            } else {
                if (density >= 1) {
                    for (f = 1; f <= p; f++) s += (x[f] - 0.5) * (x[f] - 0.5)
                    # The median of the squared distance is about p / 12.
                    s = (s - p / 12) / sqrt(p / 180)
                } else {
                    for (f = 1; f <= p; f++) s += weight[f] * x[f]
                    s /= sqrt(p * density / 3)
                }
                y = classOf(s + 0.6 * gauss())
            }
            line = ""
            sparse = ""
            for (f = 1; f <= p; f++) {
                line = line x[f] ","
                if (x[f] != 0) sparse = sparse " " f ":" x[f]
            }
            print line y > csv
            print y sparse > svm
        }
    }'
}

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# timed OUT ERR COMMAND...: runs the command with its output in OUT and ERR
# and prints "WALL CPU", the seconds it took and the processor seconds it
# used (user and system). On a loaded machine a process pinned to one core
# waits for its share of that core: the wall time grows, the processor time
# much less.
timed() {
    local out=$1 err=$2
    shift 2
    local TIMEFORMAT='%R %U %S'
    { time "$@" >"$out" 2>"$err"; } 2>"$work/time.txt" || true
    awk '{ printf "%.3f %.3f", $1, $2 + $3 }' "$work/time.txt"
}

# One run of our tool's train (PROB 1: with probabilities), "WALL CPU"; its
# stage lines go to $work/ours.log.
run_ours() {
    local tool=$1 name=$2 gamma=$3 c=$4 prob=$5
    local extra=()
    [ "$prob" = 1 ] || extra=(--no-probability)
    timed "$work/ours.out" "$work/ours.log" "${pin[@]}" "$tool" train --data "$work/$name.csv" --target y \
        --categorical y --kernel rbf --gamma "$gamma" --C "$c" --tolerance 0.001 --no-scaling "${extra[@]}" \
        --progress lines
}

# One run of the peer's train, "WALL CPU"; its output (iterations, support
# vectors) goes to $work/peer.out.
run_peer() {
    local name=$1 gamma=$2 c=$3 prob=$4
    timed "$work/peer.out" /dev/null "${pin[@]}" svm-train -s 0 -t 2 -g "$gamma" -c "$c" -e 0.001 -b "$prob" \
        "$work/$name.svm" "$work/peer.model"
}

header() {
    printf '| case | data set | zansvm s | peer s | zansvm / peer | zansvm CPU s | peer CPU s | CPU ratio |'
    [ -n "$base" ] && printf ' baseline s | baseline / peer | baseline CPU s | CPU ratio |'
    printf '\n|---|---|---|---|---|---|---|---|'
    [ -n "$base" ] && printf '%s' '---|---|---|---|'
    printf '\n'
}

# Medians and ratios of one row (wall seconds, then processor seconds where
# given); the baseline columns when there is one.
row() {
    local label=$1 set=$2 mo=$3 mp=$4 mb=$5 co=${6:-} cp=${7:-} cb=${8:-}
    awk -v l="$label" -v s="$set" -v a="$mo" -v b="$mp" -v c="$mb" -v ca="$co" -v cb="$cp" -v cc="$cb" 'BEGIN {
        printf "| %s | %s | %.2f | %.2f | %.2f |", l, s, a, b, a / b
        if (ca != "") printf " %.2f | %.2f | %.2f |", ca, cb, ca / cb
        else printf " | | |"
        if (c != "") {
            printf " %.2f | %.2f |", c, c / b
            if (cc != "") printf " %.2f | %.2f |", cc, cc / cb
            else printf " | |"
        }
        printf "\n" }'
}

# The wall (1) or processor (2) seconds of "WALL CPU" pairs.
field() {
    local k=$1
    shift
    printf '%s\n' "$@" | awk -v k="$k" '{ print $k }'
}

# train_case LABEL ROWS FEATURES CLASSES DENSITY GAMMA C SEEDS...: one row
# per generator of --sets, each with its seed (in the order sum blobs ring),
# then the case's largest ratio.
worst=""
train_case() {
    local label=$1 rows=$2 features=$3 classes=$4 density=$5 gamma=$6 c=$7
    shift 7
    local seeds=("$@") generators=(sum blobs ring) g name i status largest=0 largestCpu=0
    for g in 0 1 2; do
        case " $sets " in *" ${generators[$g]} "*) ;; *) continue ;; esac
        name=$(gen "${generators[$g]}" "$rows" "$features" "$classes" "$density" "${seeds[$g]}")
        local o=() p=() b=() status=""
        for ((i = 0; i < reps; i++)); do
            # A failed run's log must not stand for this one.
            : >"$work/ours.log"
            o+=("$(run_ours "$ours" "$name" "$gamma" "$c" "$prob")")
            # A failed build is timed all the same; the row says so.
            grep -q "^zansvm: error" "$work/ours.log" &&
                status=" (zansvm: $(grep -m1 '^zansvm: error' "$work/ours.log" | cut -c9-60))"
            p+=("$(run_peer "$name" "$gamma" "$c" "$prob")")
            [ -n "$base" ] && b+=("$(run_ours "$base" "$name" "$gamma" "$c" "$prob")")
        done
        local mb="" cb="" mo mp co cp
        mo=$(median $(field 1 "${o[@]}"))
        mp=$(median $(field 1 "${p[@]}"))
        co=$(median $(field 2 "${o[@]}"))
        cp=$(median $(field 2 "${p[@]}"))
        if [ -n "$base" ]; then
            mb=$(median $(field 1 "${b[@]}"))
            cb=$(median $(field 2 "${b[@]}"))
        fi
        row "$label$status" "$name" "$mo" "$mp" "$mb" "$co" "$cp" "$cb"
        largest=$(awk -v a="$mo" -v b="$mp" -v m="$largest" 'BEGIN { r = a / b; printf "%.2f", (r > m) ? r : m }')
        largestCpu=$(awk -v a="$co" -v b="$cp" -v m="$largestCpu" 'BEGIN { r = a / b; printf "%.2f", (r > m) ? r : m }')
    done
    worst="$worst$label: $largest (CPU $largestCpu); "
}

# Seconds our tool spends reading and scoring the score records, from its stage times.
score_ours() {
    local tool=$1 train=$2 records=$3
    "${pin[@]}" "$tool" train --data "$work/$train.csv" --target y --categorical y --kernel rbf --gamma 0.5 --C 1 \
        --tolerance 0.001 --no-scaling --progress lines --score "$work/$records.csv" \
        --predictions "$work/ours.pred.csv" >"$work/ours.out" 2>"$work/ours.log" || true
    awk -v f="$records.csv" 'index($0, f) && ($2 == "read" || $2 == "scored") {
        t += substr($(NF - 1), 2) + 0 } END { printf "%.3f", t }' "$work/ours.log"
}

score_case() {
    local train records o=() p=() b=() i t0 t1 svs
    train=$(gen sum 10000 20 2 1 10)
    records=$(gen sum 10000 20 2 1 11)
    for ((i = 0; i < reps; i++)); do
        o+=("$(score_ours "$ours" "$train" "$records")")
        [ -s "$work/peer.prob.model" ] ||
            svm-train -s 0 -t 2 -g 0.5 -c 1 -e 0.001 -b 1 "$work/$train.svm" "$work/peer.prob.model" >/dev/null
        t0=$(now)
        "${pin[@]}" svm-predict -b 1 "$work/$records.svm" "$work/peer.prob.model" "$work/peer.pred" >/dev/null
        t1=$(now)
        p+=("$(seconds "$t0" "$t1")")
        [ -n "$base" ] && b+=("$(score_ours "$base" "$train" "$records")")
    done
    svs=$(awk '$1 == "total_sv" { print $2 }' "$work/peer.prob.model")
    local mo mp mb=""
    mo=$(median "${o[@]}")
    mp=$(median "${p[@]}")
    [ -n "$base" ] && mb=$(median "${b[@]}")
    row "$(awk -v a="$mo" -v b="$mp" -v sv="$svs" 'BEGIN {
        printf "scoring 10000 records (peer: %s support vectors), records/s %.0f vs %.0f, throughput %.2f x", sv,
               10000 / a, 10000 / b, b / a }')" "$records" "$mo" "$mp" "$mb"
}

tables=()
[ "$table" != prob ] && tables+=(0)
[ "$table" != plain ] && tables+=(1)
for prob in "${tables[@]}"; do
    if [ "$prob" = 1 ]; then
        echo "Both with probabilities (ours by default, the peer with -b 1), core $core, medians of $reps:"
    else
        echo "Without probabilities (ours --no-probability, the peer without -b), core $core, medians of $reps:"
    fi
    echo
    header
    worst=""
    for case_name in $cases; do
        case "$case_name" in
            n2000) train_case "2000 rows" 2000 20 2 1 0.5 1 1 101 201 ;;
            n5000) train_case "5000 rows" 5000 20 2 1 0.5 1 2 102 202 ;;
            n10000) train_case "10000 rows" 10000 20 2 1 0.5 1 10 103 203 ;;
            n20000) train_case "20000 rows" 20000 20 2 1 0.5 1 4 104 204 ;;
            classes3) train_case "10000 rows, 3 classes" 10000 20 3 1 0.5 1 5 105 205 ;;
            gamma2c10) train_case "10000 rows, gamma 2, C 10" 10000 20 2 1 2 10 10 106 206 ;;
            features4) train_case "10000 rows, 4 features, gamma 2" 10000 4 2 1 2 1 7 107 207 ;;
            sparse500) train_case "5000 x 500 columns, 2 % non-zero, gamma 0.05, C 10" 5000 500 2 0.02 0.05 10 8 108 208 ;;
            # Scoring is the same in both tables.
            score) [ "$prob" = "${tables[0]}" ] && score_case ;;
            *) echo "compare-peer: unknown case $case_name" >&2; exit 2 ;;
        esac
    done
    echo
    [ -n "$worst" ] && echo "Largest ratio of each case (wall, and processor time): ${worst%; }"
    echo
done
