#!/usr/bin/env bash
# Installs the packages needed to build and test zansvm, with apt-get, only
# when one of them is missing.
set -euo pipefail

packages=(cmake g++ libxml2-dev libxml2-utils libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev libhwy-dev nlohmann-json3-dev)

# With --fuzz, also the fuzz build's: clang, its libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)
# With --python, also the Python package's: Debian's python with the
# extension's build tools, the libraries the estimators use, and pytest.
python_packages=(python3-dev python3-venv python3-pip python3-setuptools python3-wheel pybind11-dev python3-pybind11
                 python3-numpy python3-scipy python3-sklearn python3-pandas python3-pytest python3-distributed)
for arg in "$@"; do
    case "$arg" in
        --fuzz) packages+=("${fuzz_packages[@]}") ;;
        --python) packages+=("${python_packages[@]}") ;;
        *) echo "install-deps: unknown argument $arg (known: --fuzz, --python)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
    echo "install-deps: missing ${missing[*]}, and apt-get is not available" >&2
    exit 1
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
