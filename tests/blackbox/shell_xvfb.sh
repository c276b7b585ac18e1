#!/usr/bin/env bash
# The application shell on a private X server: the X11 platform layer's own
# tests, then the real binary: one instance, a second start handing "-inbox"
# over, Ctrl+Alt+Space showing the capture panel, a start with "--show-panel"
# showing it again, and SIGTERM ending the run with the typed draft kept.
# Usage: shell_xvfb.sh <pebblewright> <tests-app-platform>
set -euo pipefail
app=$1
platform_tests=$2

work=$(mktemp -d)
app_pid=""
xvfb_pid=""

# A display of our own, on the first free number.
source "$(dirname "$0")/xvfb_common.sh"
start_xvfb

echo "== X11 platform layer"
timeout 90 "$platform_tests" --gtest_filter='X11*' --gtest_brief=1 || fail "X11 platform tests (exit $?)"

# A temp home: store, settings and runtime folder of this run only.
use_temp_home
printf '[General]\nBrisklet.firstRunCompleted=true\n' >"$HOME/.config/Pebblewright/Pebblewright.conf"

visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true; }
visible_names() {
  local w
  for w in $(visible_windows); do xdotool getwindowname "$w"; done | sort | paste -sd, -
}
window_sized() {
  local w
  for w in $(visible_windows); do
    if xdotool getwindowgeometry "$w" | grep -q "Geometry: $1\$"; then
      echo "$w"
      return 0
    fi
  done
  return 0
}

echo "== start"
# "-settings" leaves the settings window as the only one shown after a second.
"$app" -settings >"$work/app.log" 2>&1 &
app_pid=$!
wait_for '[[ $(visible_names) == Settings ]]' 30 || fail "-settings did not leave the settings window alone: $(visible_names)"

echo "== second start hands -inbox over"
timeout 60 "$app" -inbox >"$work/second.log" 2>&1 || fail "the second start exited with $?"
kill -0 "$app_pid" 2>/dev/null || fail "the first instance died"
wait_for '[[ -n $(window_sized 1040x680) ]]' 30 || fail "the inbox did not open in the first instance: $(visible_names)"

echo "== Ctrl+Alt+Space"
xdotool key ctrl+alt+space
# The panel fades in growing to its 520x280 frame.
wait_for '[[ -n $(window_sized 520x280) ]]' 30 || fail "the hot key did not show the capture panel: $(visible_names)"
xdotool type --delay 20 "blackbox idea"

echo "== second start hands --show-panel over"
xdotool key Escape
wait_for '[[ -z $(window_sized 520x280) ]]' 30 || fail "Escape did not hide the capture panel"
timeout 60 "$app" --show-panel >"$work/third.log" 2>&1 || fail "the --show-panel start exited with $?"
wait_for '[[ -n $(window_sized 520x280) ]]' 30 || fail "--show-panel did not show the capture panel: $(visible_names)"

echo "== SIGTERM"
kill -TERM "$app_pid"
status=0
wait_for '! kill -0 "$app_pid" 2>/dev/null' 30 || fail "SIGTERM did not end the application"
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "the application exited with $status after SIGTERM"
store=$XDG_DATA_HOME/Pebblewright/Pebblewright.store
[[ -f $store ]] || fail "no store file"
# Typed a moment before the signal: the draft must be in the store.
sqlite3 "$store" .dump | grep -q "blackbox idea" || fail "the draft was lost at SIGTERM"
echo "PASS"
