#!/usr/bin/env bash
# Records per second of scoring a stored model: the evaluator against the
# library's own Score, side by side in one run. The cases alternate in random
# order over the repetitions and the medians are compared; the script fails
# when the evaluator is more than 10 % slower than the library.
# Usage: scripts/bench-evaluator.sh [BUILD_DIR] [REPETITIONS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
reps="${2:-15}"
if [ ! -x "$build/bench/zansvm_bench" ]; then
    cmake -S "$root" -B "$build" -DZANSVM_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target zansvm_bench -j8 >/dev/null
fi
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$build/bench/zansvm_bench" --benchmark_filter='^BM_Stored' --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 - "$json" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
rate = {}
for b in runs:
    rate.setdefault(b["run_name"], []).append(b["records/s"])
bad = False
for model in ("Classifier", "Regressor", "SparseClassifier"):
    lib = statistics.median(rate["BM_Stored%s_Library" % model])
    ev = statistics.median(rate["BM_Stored%s_Evaluator" % model])
    ratio = ev / lib
    print("%-16s library %9.0f records/s  evaluator %9.0f records/s  evaluator/library %.3f  (medians of %d)"
          % (model, lib, ev, ratio, len(rate["BM_Stored%s_Library" % model])))
    bad = bad or ratio < 0.9
sys.exit(1 if bad else 0)
PY
