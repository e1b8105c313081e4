#!/usr/bin/env bash
# Writes every observable output of the tool over the example data and small
# generated benchmark problems into OUT: dumps, PMML documents (timestamp
# line removed), predictions files, tune tables, summaries and exit statuses.
# Two trees that produce the same OUT behave the same; compare with
#
#   scripts/golden-outputs.sh BUILD_A /tmp/a && scripts/golden-outputs.sh BUILD_B /tmp/b && diff -r /tmp/a /tmp/b
#
# BUILD is a configured build folder whose tools/zansvm is built.
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: golden-outputs.sh BUILD OUT" >&2
    exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="$(cd "$1" && pwd)/tools/zansvm"
out="$2"
rm -rf "$out"
mkdir -p "$out/gen"
cd "$root"

# Generated problems: features uniform in [0, 1], a noisy target.
gen() {
    local name=$1 rows=$2 features=$3 classes=$4 seed=$5 regress=${6:-0}
    awk -v rows="$rows" -v p="$features" -v k="$classes" -v seed="$seed" -v regress="$regress" 'BEGIN {
        srand(seed)
        h = ""; for (f = 1; f <= p; f++) h = h "x" f ","; print h "y"
        for (r = 0; r < rows; r++) {
            s = 0; line = ""
            for (f = 1; f <= p; f++) { v = rand(); s += v * (f % 3 + 1); line = line sprintf("%.6g,", v) }
            s += rand() * 1.5
            if (regress) y = sprintf("%.6g", s); else y = "c" (int(s * 7) % k)
            print line y
        }
    }' > "$out/gen/$name.csv"
}
gen bin2 400 20 2 11
gen cls3 300 8 3 12
gen cls3b 200 8 3 14
gen reg 300 6 1 13 1

# run NAME ARGS...: stdout, stderr and the exit status of one tool run, with
# time figures and the PMML timestamp masked.
run() {
    local name=$1; shift
    "$tool" "$@" > "$out/$name.stdout" 2> "$out/$name.stderr"
    echo $? > "$out/$name.status"
    sed -i -E "s|$out|OUT|g; "'s/[0-9]+\.[0-9]+ s\)/T s)/g; s/\(stage ([0-9]+), [^)]*\)/(stage \1, T)/g' \
        "$out/$name.stderr" "$out/$name.stdout"
    for f in "$out"/*.pmml; do
        [ -f "$f" ] && sed -i '/<Timestamp>/d' "$f"
    done
}

iris=examples/iris.csv
dia=examples/diabetes.csv
q=(--progress lines)

run iris-train train --data $iris --target species --score $iris \
    --predictions "$out/iris.csv" --pmml "$out/iris.pmml" "${q[@]}"
run iris-display train --data $iris --target species --display -q
run iris-linear train --data $iris --target species --kernel linear --score $iris \
    --predictions "$out/iris-linear.csv" --pmml "$out/iris-linear.pmml" --utf8 -q
run iris-poly train --data $iris --target species --kernel polynomial --degree 2 --coef0 1 \
    --gamma 0.5 --C 4 --score $iris --predictions "$out/iris-poly.csv" --pmml "$out/iris-poly.pmml" -q
run iris-sigmoid train --data $iris --target species --kernel sigmoid --gamma 0.1 --coef0 -1 \
    --score $iris --predictions "$out/iris-sigmoid.csv" -q
run iris-noprob train --data $iris --target species --no-probability --pmml "$out/iris-noprob.pmml" -q
run iris-cv train --data $iris --target species --cv 5 --seed 3 -q
run iris-noscale train --data $iris --target species --no-scaling --lower -1 --display -q
run iris-score score --model "$out/iris.pmml" --data $iris --predictions "$out/iris-scored.csv"
run iris-tune tune --data $iris --target species --C 0.5,2,8 --gamma 0.1,1 --folds 3 \
    --jobs 2 --plot "$out/iris-tune.svg" -q
run dia-train train --data $dia --target progression --type epsilon-svr --C 10 --epsilon 5 \
    --score $dia --predictions "$out/dia.csv" --pmml "$out/dia.pmml" --display -q
run dia-cat train --data $dia --target progression --type epsilon-svr --categorical sex \
    --score $dia --predictions "$out/dia-cat.csv" --pmml "$out/dia-cat.pmml" -q
run dia-score score --model "$out/dia.pmml" --data $dia --predictions "$out/dia-scored.csv"
run dia-tune tune --data $dia --target progression --type epsilon-svr --C 1,16 --gamma 0.1 \
    --epsilon 1,10 --folds 3 --jobs 2 -q
run dia-cv train --data $dia --target progression --type epsilon-svr --cv 4 -q
run bin2-train train --data "$out/gen/bin2.csv" --target y --no-scaling --gamma 0.5 \
    --score "$out/gen/bin2.csv" --predictions "$out/bin2.csv" --pmml "$out/bin2.pmml" -q
run bin2-shrink train --data "$out/gen/bin2.csv" --target y --shrinking --C 10 --gamma 2 \
    --score "$out/gen/bin2.csv" --predictions "$out/bin2-shrink.csv" -q
run cls3-train train --data "$out/gen/cls3.csv" --target y --ignore x2 \
    --probability-data "$out/gen/cls3b.csv" --score "$out/gen/cls3.csv" \
    --predictions "$out/cls3.csv" --pmml "$out/cls3.pmml" -q
run cls3-score score --model "$out/cls3.pmml" --data "$out/gen/cls3.csv" --predictions "$out/cls3-scored.csv"
run reg-train train --data "$out/gen/reg.csv" --target y --type epsilon-svr --kernel polynomial \
    --degree 2 --score "$out/gen/reg.csv" --predictions "$out/reg.csv" --pmml "$out/reg.pmml" -q
run reg-tune tune --data "$out/gen/reg.csv" --target y --type epsilon-svr --folds 3 --jobs 3 -q

# Refusals.
run err-target train --data $iris --target nosuch -q
run err-gamma train --data $iris --target species --gamma -1 -q
run err-model score --model $iris --data $iris
run err-cols score --model "$out/dia.pmml" --data $iris
exit 0
