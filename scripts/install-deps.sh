#!/usr/bin/env bash
# Installs the packages needed to build and test zansvm, with apt-get, only
# when one of them is missing.
set -euo pipefail

packages=(cmake g++ libxml2-dev libxml2-utils libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev libhwy-dev nlohmann-json3-dev)

# With --fuzz, also the fuzz build's: clang, its libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)
for arg in "$@"; do
    case "$arg" in
        --fuzz) packages+=("${fuzz_packages[@]}") ;;
        *) echo "install-deps: unknown argument $arg (known: --fuzz)" >&2; exit 2 ;;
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
