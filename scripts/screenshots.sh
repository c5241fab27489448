#!/usr/bin/env bash
# Pictures of the program for the README, taken from the real windows under a
# virtual display: the program is started on the demo folder (as `make run` fills
# it), driven with xdotool as a user would drive it, and each window is saved as
# PNG under docs/. Windows that need a spot database (the fetch dialog watching, the report)
# are taken by their window test, which starts its own database on loopback, run
# on the virtual display. Later windows add their pictures here.
#
# Usage: scripts/screenshots.sh [OUT_DIR]   (default: docs/ beside this script)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

bash "$root/scripts/install-deps.sh" --with-x
make -C "$root" --no-print-directory demo

# A display of our own, so the pictures do not depend on the user's desktop.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pids=("$xvfb")
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Clicks at a point of a window, in the window's own coordinates (the controls
# of the main window have fixed places).
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }

# ---- the main window: a path to another station, and spot file 1 drawn ----------
(cd "$root/build/demo" && exec "$root/build/release/src/app/kovrim") &
pids+=("$!")
main="$(xdotool search --sync --onlyvisible --name '^Kovrim$' | head -n 1)"
sleep 1
click "$main" 90 69   # the other station's box
xdotool type --delay 20 "FN20qi New York"
click "$main" 221 69  # "calc"
click "$main" 527 36  # spot file "1"
click "$main" 430 126 # "go"
sleep 1
import -window "$main" "$out/main-window.png"
echo "saved $out/main-window.png"

# ---- the fetch dialog watching, after two polls, with its status line -----------
shots="$root/build/shots"
cmake -S "$root" -B "$shots" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRIM_BUILD_BENCH=OFF >/dev/null
cmake --build "$shots" -j "$(nproc)" --target fetch_window
(cd "$shots" && QT_QPA_PLATFORM=xcb KOVRIM_SCREENSHOTS="$out" tests/fetch/fetch_window watchDrawsNewSpotsAsGoDoes)
echo "saved $out/fetch-watch.png"

# ---- the report window, its four tabs after a report of the test's fixture -------
cmake --build "$shots" -j "$(nproc)" --target report_window
(cd "$shots" && QT_QPA_PLATFORM=xcb KOVRIM_SCREENSHOTS="$out" tests/report/report_window fourTabsOnScreen)
echo "saved $out/report-hours.png, report-bestdx.png, report-snr.png, report-ab.png"

# ---- the time view of the demo day at 06:00 and 18:00 UTC -------------------------
# "time" opens it on the three spot files; the window's layout is fixed at its
# first size, so its controls are clicked where they lie. The slider moves one
# 2-minute cycle a key press from its first cycle (00:02 to 00:04 UTC).
click "$main" 521 233 # "time"
timeview="$(xdotool search --sync --onlyvisible --name '^Time view$' | head -n 1)"
sleep 1
click "$timeview" 310 795 # the window length: 1 h → 3 h
xdotool key Down Return
sleep 0.5
click "$timeview" 545 795 # the slider
xdotool key Home
xdotool key --delay 2 --repeat 178 Right # end 06:00
sleep 1
import -window "$timeview" "$out/timeview-0600.png"
echo "saved $out/timeview-0600.png"
xdotool key --delay 2 --repeat 360 Right # end 18:00
sleep 1
import -window "$timeview" "$out/timeview-1800.png"
echo "saved $out/timeview-1800.png"

# ---- a frame drawn by kovrim-render, in the demo folder ---------------------------
cmake --build "$root/build/release" -j "$(nproc)" --target kovrim-render
(cd "$root/build/demo" && "$root/build/release/src/app/kovrim-render" JO31LE --spots t1.txt t2.txt t3.txt \
    --from "2018-03-04 12:00" --to "2018-03-04 18:00" --by-band --grayline \
    --size 800 --out "$out/render-frame.png")
echo "saved $out/render-frame.png"
