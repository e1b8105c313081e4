#!/usr/bin/env bash
# The main command: installs missing dependencies, configures the build
# directory (build/ unless ZANSVM_BUILD_DIR names another), builds the
# command-line tool and runs it on examples/iris.csv: it trains a classifier,
# scores the same file, writes the predictions and the PMML document to
# BUILD/example/ and prints the accuracy. Further arguments go to the tool,
# e.g. --kernel linear. ZANSVM_JOBS limits the parallel build jobs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZANSVM_BUILD_DIR:-build}"
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac
jobs="${ZANSVM_JOBS:-$(nproc 2>/dev/null || echo 2)}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target zansvm_tool -j "$jobs"

out="$build/example"
mkdir -p "$out"
echo
echo "+ zansvm train --data examples/iris.csv --target species --score examples/iris.csv" \
     "--predictions $out/iris-predictions.csv --pmml $out/iris.pmml${*:+ $*}"
"$build/tools/zansvm" train --data "$root/examples/iris.csv" --target species \
    --score "$root/examples/iris.csv" --predictions "$out/iris-predictions.csv" \
    --pmml "$out/iris.pmml" "$@"
