#!/usr/bin/env bash
# Fails when a file includes a project header that its folder may not include,
# by the table in cmake/layers.txt, or when an installed header
# (cmake/public-headers.txt) includes a header that is not installed.
#
#   check-layers.sh [ROOT]     (default: this script's source tree)
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
cd "$root"

declare -A allowed
folders=()
while read -r kind folder deps; do
    case "$kind" in ''|'#'*) continue ;; esac
    folders+=("$folder")
    allowed["$folder"]="$deps"
done < cmake/layers.txt

declare -A public
while read -r header; do
    case "$header" in ''|'#'*) continue ;; esac
    public["$header"]=1
    [ -f "$header" ] || { echo "layering: cmake/public-headers.txt lists $header, which does not exist" >&2; exit 1; }
done < cmake/public-headers.txt

# The row a file falls under: the longest listed folder that holds it.
row_of() {
    local dir best="" f
    dir="$(dirname "$1")"
    for f in "${folders[@]}"; do
        if [ "$dir" = "$f" ] || [[ "$dir" == "$f"/* ]]; then
            [ ${#f} -gt ${#best} ] && best="$f"
        fi
    done
    echo "$best"
}

# Top folders whose headers are the project's (others, e.g. "CLI/", are libraries').
declare -A project
for f in "${folders[@]}"; do project["${f%%/*}"]=1; done
project[tests]=1

bad=0
check() {   # FILE ROW INCLUDE
    local file=$1 row=$2 inc=$3 dir dep
    dir="$(dirname "$inc")"
    [ -n "${project[${inc%%/*}]:-}" ] || return 0
    if [ "$dir" = "$row" ] || [[ "$dir" == "$row"/* ]]; then return 0; fi
    for dep in ${allowed[$row]}; do
        if [ "$dep" = public ]; then
            [ -n "${public[$inc]:-}" ] && return 0
        elif [ "$dir" = "$dep" ] || [[ "$dir" == "$dep"/* ]]; then
            return 0
        fi
    done
    echo "layering: $file includes $inc, which $row/ may not include (cmake/layers.txt)" >&2
    bad=1
}

for folder in "${folders[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r file; do
        [ "$(row_of "$file")" = "$folder" ] || continue
        while IFS= read -r inc; do
            check "$file" "$folder" "$inc"
        done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+\/[^"]+)".*/\1/p' "$file")
    done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done

# The installed set is closed: an installed header includes installed headers only.
for header in "${!public[@]}"; do
    while IFS= read -r inc; do
        [ -n "${project[${inc%%/*}]:-}" ] || continue
        if [ -z "${public[$inc]:-}" ]; then
            echo "layering: the installed header $header includes $inc, which is not installed (cmake/public-headers.txt)" >&2
            bad=1
        fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+\/[^"]+)".*/\1/p' "$header")
done
exit "$bad"
