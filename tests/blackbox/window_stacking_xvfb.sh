#!/usr/bin/env bash
# The stacking of the real binary's windows under a window manager (openbox on Xvfb), read
# from the manager's _NET_CLIENT_LIST_STACKING: the floating agents window stays above another
# application's window; with it shown, Ctrl+Alt+Space puts the focused capture panel on top,
# and, with the agents window floating again behind another application, "-settings" handed
# over puts the settings window on top; each time the other application is in front again,
# the agents window floats above it again.
# Usage: window_stacking_xvfb.sh <pebblewright>
set -euo pipefail
app=$1

work=$(mktemp -d)
app_pid=""
other_pid=""
wm_pid=""
xvfb_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null || true
  [[ -n $other_pid ]] && kill "$other_pid" 2>/dev/null || true
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "stacking, bottom to top: $(stack_names)" >&2
  echo "ids: $(stacking | paste -sd, -) agents=${agents:-} other=${other:-} panel=${panel:-} settings=${settings:-}" >&2
  [[ -f $work/app.log ]] && sed "s/^/app: /" "$work/app.log" >&2
  [[ -f $work/wm.log ]] && sed "s/^/wm: /" "$work/wm.log" >&2
  exit 1
}

source "$(dirname "$0")/xvfb_common.sh"
start_xvfb

# The window manager, with a configuration of its own so no user file is read.
use_temp_home
start_window_manager

printf '[General]\nBrisklet.firstRunCompleted=true\nQuenby.interfaceLanguage=en\n' \
  >"$HOME/.config/Pebblewright/Pebblewright.conf"

# Client windows, bottom to top, as the window manager stacks them.
stacking() {
  xprop -root -notype _NET_CLIENT_LIST_STACKING 2>/dev/null | sed -n 's/.*# //p' | tr -d ' ' | tr ',' '\n' |
    while read -r id; do [[ -n $id ]] && printf '%d\n' "$id"; done
}
stack_names() {
  local w
  for w in $(stacking); do printf '%s; ' "$(xdotool getwindowname "$w" 2>/dev/null || echo "$w")"; done
}
top_window() { stacking | tail -n1; }
active_window() { xdotool getactivewindow 2>/dev/null || true; }
# The managed window with this exact title, of this process (any process for "-": xmessage
# does not say which it is).
window_named() { # pid or -, title
  local w
  for w in $(stacking); do
    if [[ ($1 == - || $(xdotool getwindowpid "$w" 2>/dev/null) == "$1") &&
      $(xdotool getwindowname "$w" 2>/dev/null) == "$2" ]]; then
      echo "$w"
      return 0
    fi
  done
}
# Each window's id is kept from the lookup a wait saw succeed: under load a second lookup
# right after can miss the window, and the test would then wait on no window at all.
# Whether window $1 is stacked above window $2.
above() {
  local order
  order=$(stacking)
  local a b
  a=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
  b=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
  [[ -n $a && -n $b ]] && ((a > b))
}

echo "== the agents window floats above another application"
"$app" -agents >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 'agents=$(window_named "$app_pid" "Local agents"); [[ -n $agents ]]' 30 ||
  fail "the agents window did not open"
xmessage -name otherapp -title "Other application" -geometry 900x600+100+80 "another application" \
  >/dev/null 2>&1 &
other_pid=$!
wait_for 'other=$(window_named - "Other application"); [[ -n $other ]]' 30 || fail "xmessage did not open"
xdotool windowactivate "$other" 2>/dev/null || true
wait_for '[[ $(active_window) == "$other" ]]' 30 || fail "the other application did not come in front"
wait_for 'above "$agents" "$other"' 30 || fail "the agents window does not float above another application"

echo "== Ctrl+Alt+Space: the capture panel on top, focused"
xdotool key ctrl+alt+space
wait_for 'panel=$(window_named "$app_pid" "Brisklet · Capture an idea"); [[ -n $panel ]]' 30 ||
  fail "the hot key did not show the capture panel"
wait_for '[[ $(top_window) == "$panel" && $(active_window) == "$panel" ]]' 30 ||
  fail "the capture panel is not on top with the focus"

# Floating again, so that the settings window must lower it on its own.
echo "== another application in front: the agents window floats above it again"
xdotool windowactivate "$other" 2>/dev/null || true
wait_for '[[ $(active_window) == "$other" ]]' 30 || fail "the other application did not come in front"
wait_for 'above "$agents" "$other"' 30 || fail "the agents window no longer floats above another application"

echo "== -settings handed over: the settings window on top, focused"
timeout 60 "$app" -settings >"$work/second.log" 2>&1 || fail "the second start exited with $?"
wait_for 'settings=$(window_named "$app_pid" "Settings"); [[ -n $settings ]]' 30 ||
  fail "the settings window did not open"
wait_for '[[ $(top_window) == "$settings" && $(active_window) == "$settings" ]]' 30 ||
  fail "the settings window is not on top with the focus"

echo "== another application in front: the agents window floats above it again"
xdotool windowactivate "$other" 2>/dev/null || true
wait_for '[[ $(active_window) == "$other" ]]' 30 || fail "the other application did not come in front"
wait_for 'above "$agents" "$other"' 30 || fail "the agents window no longer floats above another application"
echo "PASS"
