#!/usr/bin/env bash
# Fails when a source file includes a folder above its own. The folders of src/
# are layers, and each may include only those below it:
#
#   app -> mainwindow -> (timeview, report) -> (editor, magnifier, fetch, spots) -> map -> platform -> geodesy
#
# The build enforces the same order through target_link_libraries; this check
# also catches a header-only include that would still compile.
#
# Usage: scripts/check-layers.sh [SRC_DIR]   (default: the src/ folder beside this script)
set -euo pipefail

src="${1:-$(dirname "$0")/../src}"

allowed() {
    case "$1" in
        geodesy) echo "" ;;
        platform) echo "geodesy" ;;
        map) echo "platform geodesy" ;;
        spots | editor | magnifier | fetch) echo "map platform geodesy" ;;
        timeview | report) echo "spots editor magnifier fetch map platform geodesy" ;;
        mainwindow) echo "timeview report spots editor magnifier fetch map platform geodesy" ;;
        app) echo "mainwindow timeview report spots editor magnifier fetch map platform geodesy" ;;
        *) echo "?" ;;
    esac
}

status=0
while IFS= read -r -d '' file; do
    rel="${file#"$src"/}"
    folder="${rel%%/*}"
    may="$(allowed "$folder")"
    if [[ "$may" == "?" ]]; then
        echo "$rel: folder \"$folder\" has no place in the layers" >&2
        status=1
        continue
    fi
    while IFS= read -r line; do
        number="${line%%:*}"
        target="$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$line")"
        [[ "$target" == "$folder" ]] && continue
        if [[ " $may " != *" $target "* ]]; then
            echo "$rel:$number: includes $target/, which lies above or beside $folder/" >&2
            status=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$file" || true)
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [[ $status -eq 0 ]]; then
    echo "layers: every include runs downward"
fi
exit $status
