#!/usr/bin/env bash
# The test command: installs missing dependencies, configures the build
# directory (build/ unless ZANSVM_BUILD_DIR names another), builds everything
# with all cores and runs every test. Further arguments go to the configure
# step, e.g. -DZANSVM_SANITIZE=address,undefined.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZANSVM_BUILD_DIR:-build}"
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac
jobs="$(nproc 2>/dev/null || echo 2)"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
