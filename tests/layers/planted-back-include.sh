#!/usr/bin/env bash
# The layering check must fail on an include that runs back up: plant one in each
# lower layer of a copy of src/ and expect the check to name it.
set -euo pipefail
check="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for plant in "map/MarkerList.h:mainwindow/TForm01.h" "spots/SpotRun.cpp:editor/TForm2.h" \
             "geodesy/Locator.h:platform/Files.h" "platform/Files.h:app/WorkingFolder.h" \
             "fetch/SpotQuery.h:timeview/SpotTable.h" "timeview/SpotTable.cpp:mainwindow/TForm01.h" \
             "fetch/SpotFetch.cpp:report/ReportQuery.h" "report/ReportQuery.cpp:mainwindow/TForm01.h" \
             "report/ReportResult.h:timeview/SpotTable.h" "timeview/SpotTable.h:report/ReportCache.h"; do
    file="${plant%%:*}"
    include="${plant#*:}"
    rm -rf "$work/src"
    cp -r "$src" "$work/src"
    echo "#include \"$include\"" >>"$work/src/$file"
    if output="$(bash "$check" "$work/src" 2>&1)"; then
        echo "not caught: $file including $include" >&2
        exit 1
    fi
    grep -q "^$file:" <<<"$output" || { echo "caught, but not named: $output" >&2; exit 1; }
done
echo "every planted back-include was caught"
