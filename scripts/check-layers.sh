#!/usr/bin/env bash
# Fails when a library folder includes a header of a folder above it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
layers=(core zancommonr interface model data kernel solver classifier regressor pmml driver evaluator)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
bad=0
for dir in "${layers[@]}"; do
    r="$(rank "$dir")"
    while IFS= read -r line; do
        file="${line%%:*}"
        inc="$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")"
        ir="$(rank "$inc")"
        if [ "$ir" -gt "$r" ]; then
            echo "layering: $file includes from $inc/, a layer above $dir/" >&2
            bad=1
        fi
    done < <(grep -Hn '#include "[a-z]*/' "$root/$dir"/*.h "$root/$dir"/*.cpp 2>/dev/null || true)
done
exit "$bad"
