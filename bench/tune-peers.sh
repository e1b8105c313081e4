#!/usr/bin/env bash
# Side-by-side wall times of a grid search by 5-fold cross-validation:
# `zansvm tune` against scikit-learn's GridSearchCV(SVC()) (same grid, folds
# and n_jobs as our --jobs) and against LIBSVM's grid search run the way its
# grid script runs it, one `svm-train -v 5` process per grid point, as many
# at once as our jobs (the loop is this script's own). Both peers are
# Debian packages (python3-sklearn, libsvm-tools) run as black boxes.
# Data (SETS): scikit-learn's digits (1797 x 64, 10 classes, values / 16),
# breast cancer (569 x 30, 2 classes), wine (178 x 13, 3 classes) and iris
# (150 x 4, 3 classes), the last three min-max scaled, and three
# generated 5000 x 20 two-class sets from three generators (gen: a noisy
# non-linear sum; blobs: a Gaussian cloud per class; ring: the distance from
# the centre), each with its own seed. The data is in [0, 1], so ours runs
# with --no-scaling and all three programs see the same numbers. Then
# (BUILD_SETS) one build with calibration folds 5 (the tool's default)
# against `svm-train -b 1` on 10 000-row sets of the three generators.
# The programs alternate within each round; medians of ROUNDS rounds.
#
#   bench/tune-peers.sh [BUILD_DIR]   (default build-peer/, configured Release;
#                                      ROUNDS=3, JOBS=4, SETS, BUILD_SETS)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-peer}"
rounds="${ROUNDS:-3}"
jobs="${JOBS:-4}"
work="${TMPDIR:-/tmp}/zansvm-tune-peers"
py=/usr/bin/python3
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

# The peers are for this script only: the project's dependencies do not include them.
need=()
command -v svm-train >/dev/null 2>&1 || need+=(libsvm-tools)
"$py" -c "import sklearn" 2>/dev/null || need+=(python3-sklearn)
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "tune-peers: installing ${need[*]}" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi
if [ ! -x "$build/tools/zansvm" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZANSVM_BUILD_TESTS=OFF -DZANSVM_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target zansvm_tool -j8 >/dev/null
fi
ours="$build/tools/zansvm"
mkdir -p "$work"

# NAME.csv (header, target y last) and NAME.svm (LIBSVM format) of each set.
"$py" - "$work" <<'PY'
import sys, numpy as np
from sklearn.datasets import load_breast_cancer, load_digits, load_iris, load_wine
work = sys.argv[1]
def write(name, X, y):
    with open(f"{work}/{name}.csv", "w") as f:
        f.write(",".join(f"x{i+1}" for i in range(X.shape[1])) + ",y\n")
        for row, t in zip(X, y):
            f.write(",".join(f"{v:.6g}" for v in row) + f",c{t}\n")
    with open(f"{work}/{name}.svm", "w") as f:
        for row, t in zip(X, y):
            f.write(str(t) + "".join(f" {i+1}:{v:.6g}" for i, v in enumerate(row) if v != 0) + "\n")
    np.save(f"{work}/{name}.X.npy", np.array([[float(f"{v:.6g}") for v in r] for r in X]))
    np.save(f"{work}/{name}.y.npy", y)
d = load_digits()
write("digits", d.data / 16.0, d.target)
rng = np.random.default_rng(5)
for name, n in (("gen5000", 5000), ("gen10000", 10000)):
    X = rng.random((n, 20))
    s = np.sin(3 * X[:, 0]) + X[:, 1] * X[:, 2] + 0.5 * X[:, 3:8].sum(axis=1) + 0.4 * rng.standard_normal(n)
    write(name, X, (s > np.median(s)).astype(int))
# Other generators and seeds of the same shapes: a cloud per class, and a ring.
for name, n, seed in (("blobs5000", 5000, 7), ("blobs10000", 10000, 8)):
    g = np.random.default_rng(seed)
    y = g.integers(0, 2, n)
    centres = g.random((2, 20))
    X = np.clip(centres[y] + 0.35 * g.standard_normal((n, 20)), 0, 1)
    write(name, X, y)
for name, n, seed in (("ring5000", 5000, 9), ("ring10000", 10000, 10)):
    g = np.random.default_rng(seed)
    X = g.random((n, 20))
    r = np.sqrt(((X - 0.5) ** 2).sum(axis=1)) + 0.08 * g.standard_normal(n)
    write(name, X, (r > np.median(r)).astype(int))
for name, c in (("cancer", load_breast_cancer()), ("wine", load_wine()), ("iris", load_iris())):
    lo, hi = c.data.min(axis=0), c.data.max(axis=0)
    write(name, (c.data - lo) / (hi - lo), c.target)
PY

# The grid of each set: C values and gamma values (powers of 2).
declare -A cgrid=([digits]="0.5 2 8 32" [cancer]="0.5 2 8 32" [wine]="0.5 2 8 32" [iris]="0.5 2 8 32"
                  [gen5000]="0.5 2 8 32" [blobs5000]="0.5 2 8 32" [ring5000]="0.5 2 8 32")
declare -A ggrid=([digits]="0.0078125 0.03125 0.125" [cancer]="0.03125 0.125 0.5" [wine]="0.125 0.5 2"
                  [iris]="0.125 0.5 2" [gen5000]="0.125 0.5 2" [blobs5000]="0.125 0.5 2" [ring5000]="0.125 0.5 2")
# SETS and BUILD_SETS choose among them.
sets="${SETS:-digits cancer wine iris gen5000 blobs5000 ring5000}"
build_sets="${BUILD_SETS:-gen10000 blobs10000 ring10000}"

# Bash's own clock: no process is started inside the timed span but the program's.
seconds() { local s e; s=$EPOCHREALTIME; "$@" > /dev/null; e=$EPOCHREALTIME; echo "$e - $s" | bc -l; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_ours() {  # set
    local c=${cgrid[$1]// /,} g=${ggrid[$1]// /,}
    "$ours" tune --data "$work/$1.csv" --target y --no-scaling --C "$c" --gamma "$g" --folds 5 --jobs "$jobs" -q
}
run_sklearn() {  # set; the fit alone is timed, without imports and loading
    "$py" - "$work/$1" "$jobs" "${cgrid[$1]}" "${ggrid[$1]}" <<'PY'
import sys, time, numpy as np
from sklearn.model_selection import GridSearchCV, StratifiedKFold
from sklearn.svm import SVC
base, jobs = sys.argv[1], int(sys.argv[2])
grid = {"C": [float(v) for v in sys.argv[3].split()], "gamma": [float(v) for v in sys.argv[4].split()]}
X, y = np.load(base + ".X.npy"), np.load(base + ".y.npy")
search = GridSearchCV(SVC(kernel="rbf", tol=1e-3), grid, cv=StratifiedKFold(5, shuffle=True, random_state=1),
                      n_jobs=jobs)
start = time.perf_counter()
search.fit(X, y)
print(f"fit {time.perf_counter() - start:.3f} best {search.best_params_} {search.best_score_:.4f}")
PY
}
run_libsvm() {  # set: one svm-train -v 5 per grid point, $jobs at a time
    local c g
    for c in ${cgrid[$1]}; do for g in ${ggrid[$1]}; do echo "$c $g"; done; done |
        xargs -P "$jobs" -L 1 sh -c 'echo "$0 $1 $(svm-train -q -v 5 -c $0 -g $1 '"$work/$1.svm"')"'
}

declare -A times
for set in $sets; do
    for r in $(seq "$rounds"); do
        order="ours sklearn libsvm"
        [ $((r % 2)) -eq 0 ] && order="libsvm sklearn ours"
        for who in $order; do
            case $who in
                ours) t=$(seconds run_ours "$set") ;;
                libsvm) t=$(seconds run_libsvm "$set") ;;
                sklearn) t=$(run_sklearn "$set" | awk '{ print $2 }') ;;
            esac
            times[$set.$who]="${times[$set.$who]:-} $t"
        done
    done
done
for set in $sets; do
    run_ours "$set" | grep -E "^Best" | sed "s/^/ours $set: /"; run_sklearn "$set" | sed "s/^/sklearn $set: /"
done

printf '%-10s %10s %10s %10s %14s\n' set ours sklearn libsvm "ours/faster"
for set in $sets; do
    o=$(echo ${times[$set.ours]} | tr ' ' '\n' | median)
    s=$(echo ${times[$set.sklearn]} | tr ' ' '\n' | median)
    l=$(echo ${times[$set.libsvm]} | tr ' ' '\n' | median)
    f=$(echo "if ($s < $l) $s else $l" | bc -l)
    printf '%-10s %10.4f %10.4f %10.4f %14.3f\n' "$set" "$o" "$s" "$l" "$(echo "$o / $f" | bc -l)"
done

# One build with probabilities at 10 000 rows: ours with calibration folds 5, LIBSVM's -b 1.
for set in $build_sets; do
    ob=""; lb=""
    for r in $(seq "$rounds"); do
        if [ $((r % 2)) -eq 1 ]; then
            a=$(seconds "$ours" train --data "$work/$set.csv" --target y --no-scaling --C 1 --gamma 0.5 -q)
            b=$(seconds svm-train -q -b 1 -c 1 -g 0.5 "$work/$set.svm" "$work/$set.model")
        else
            b=$(seconds svm-train -q -b 1 -c 1 -g 0.5 "$work/$set.svm" "$work/$set.model")
            a=$(seconds "$ours" train --data "$work/$set.csv" --target y --no-scaling --C 1 --gamma 0.5 -q)
        fi
        ob="$ob $a"; lb="$lb $b"
    done
    o=$(echo $ob | tr ' ' '\n' | median); l=$(echo $lb | tr ' ' '\n' | median)
    printf 'build %s, probabilities: ours (calibration folds 5) %.2f s, svm-train -b 1 %.2f s, ratio %.3f\n' \
        "$set" "$o" "$l" "$(echo "$o / $l" | bc -l)"
done
