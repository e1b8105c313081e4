#!/usr/bin/env bash
# The Python package's test command: installs missing Debian packages, builds
# the extension and installs the package into .venv (a virtual environment of
# Debian's python with its site packages), builds the command-line tool for
# the comparison tests, and runs pytest. Further arguments go to pytest.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="$root/.venv"
build="${ZANSVM_BUILD_DIR:-build}"
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac
jobs="$(nproc 2>/dev/null || echo 2)"

bash "$root/scripts/install-deps.sh" --python

# Debian's python, whatever python comes first on PATH.
if [ ! -x "$venv/bin/python" ]; then
    /usr/bin/python3 -m venv --system-site-packages "$venv"
fi
ZANSVM_PYTHON_JOBS="$jobs" "$venv/bin/pip" install --no-build-isolation --no-deps --no-index --force-reinstall "$root/python"

# The tool of the same tree, for the tests that compare with it.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zansvm_tool -j "$jobs"
tool="$(find "$build" -type f -name zansvm -perm -u+x -print -quit)"
if [ -z "$tool" ]; then
    echo "run-python-tests: the zansvm tool was not built in $build" >&2
    exit 1
fi

# Outside python/, so that the installed package is the one imported.
cd "$root"
status=0
ZANSVM_TOOL="$tool" "$venv/bin/python" -m pytest -p no:cacheprovider -ra "$root/python/tests" "$@" || status=$?
# 5: no test was collected, which is a failure here as well.
if [ "$status" -eq 5 ]; then
    echo "run-python-tests: pytest collected no test" >&2
    exit 1
fi
exit "$status"
