#!/usr/bin/env bash
# The layer check finds each kind of fault: it passes on a copy of the tree,
# then fails on copies with one forbidden include each.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

copy() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    local folders
    folders="$(awk '/^[a-z]/ { sub(/\/.*/, "", $2); print $2 }' "$src/cmake/layers.txt" | sort -u)"
    # shellcheck disable=SC2086
    (cd "$src" && find cmake $folders -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.txt' \) \
        -print0 | xargs -0 cp --parents -t "$work/tree")
}

copy
bash "$src/scripts/check-layers.sh" "$work/tree" || { echo "FAIL: the check refuses the tree as it is"; exit 1; }

# FILE INCLUDE EXPECTED: the check must fail on FILE including INCLUDE, saying EXPECTED.
cases=(
    "kernel/SVMKernelMatrix.cpp|driver/SVMAlgorithm.h|which kernel/ may not include"
    "core/ModelArithmetic.cpp|interface/ZanStatus.h|which core/ may not include"
    "evaluator/SVMDocumentReader.cpp|interface/ZanStatus.h|which evaluator/ may not include"
    "regressor/SVMEpsRegressor.cpp|classifier/SVMCClassifier.h|which regressor/ may not include"
    "tools/runtime/ToolError.cpp|tools/commands/Options.h|which tools/runtime/ may not include"
    "tools/csv/CsvReader.cpp|kernel/SVMKernelMatrix.h|which tools/csv/ may not include"
    "examples/host_example.cpp|data/SVMDataSet.h|which examples/ may not include"
    "driver/ISVMAlgorithm.h|driver/SVMAlgorithm.h|is not installed"
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r file include expected <<<"$c"
    copy
    printf '#include "%s"\n' "$include" >> "$work/tree/$file"
    if out="$(bash "$src/scripts/check-layers.sh" "$work/tree" 2>&1)"; then
        echo "FAIL: $file including $include passes the check"
        failed=1
    elif ! grep -qF "$expected" <<<"$out"; then
        echo "FAIL: $file including $include: expected \"$expected\" in: $out"
        failed=1
    fi
done
exit "$failed"
