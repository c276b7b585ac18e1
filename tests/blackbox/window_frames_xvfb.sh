#!/usr/bin/env bash
# The frames of the real binary's windows across starts under a window manager (openbox on
# Xvfb). Each window is moved, the application quits, and in each of three starts after that
# the window's frame is where it was left. Then it is left reaching below the screen, and the
# next start brings it back whole inside the screen's free area.
# Usage: window_frames_xvfb.sh <pebblewright>
set -euo pipefail
app=$1

work=$(mktemp -d)
app_pid=""
wm_pid=""
xvfb_pid=""

source "$(dirname "$0")/xvfb_common.sh"
start_xvfb
use_temp_home
start_window_manager

# The frame of client window $1 as x,y,width,height: its area grown by the extents the window
# manager framed it with. Fails until the window is framed.
frame_of() {
  local info extents left right top bottom x y w h
  info=$(timeout 10 xwininfo -id "$1" 2>/dev/null) || return 1
  extents=$(timeout 10 xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [[ -n $extents ]] || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/ Width:/ {print $2}' <<<"$info")
  h=$(awk '/ Height:/ {print $2}' <<<"$info")
  echo "$((x - left)),$((y - top)),$((w + left + right)),$((h + top + bottom))"
}
# The screen's free area as x,y,width,height.
free_area() {
  timeout 10 xprop -root _NET_WORKAREA | sed -n 's/.* = //p' | tr -d ' ' | cut -d, -f1-4
}
inside_free_area() { # frame
  local fx fy fw fh ax ay aw ah
  IFS=, read -r fx fy fw fh <<<"$1"
  IFS=, read -r ax ay aw ah <<<"$(free_area)"
  ((fx >= ax && fy >= ay && fx + fw <= ax + aw && fy + fh <= ay + ah))
}
# The frame the application saved under autosave name $1, as x,y,width,height: the first
# rectangle of Qt's saved geometry (after its magic number and version), left, top, right and
# bottom as big-endian 32-bit integers.
saved_frame() { # autosave name
  local value left top right bottom
  value=$(sed -n "s/^$1=//p" "$HOME/.config/Pebblewright/Pebblewright.conf" 2>/dev/null | tr -d '"')
  [[ -n $value ]] || return 1
  read -r left top right bottom < <(base64 -d <<<"$value" 2>/dev/null | od -An -j8 -N16 -td4 --endian=big) ||
    return 1
  echo "$left,$top,$((right - left + 1)),$((bottom - top + 1))"
}

find_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$title" ]] && window=$w && return 0
  done
  return 1
}
# Starts the application with the case's switch and waits until its window is framed.
start_app() {
  "$app" "$switch" >>"$work/app.log" 2>&1 &
  app_pid=$!
  window=""
  wait_for find_window 30 || fail "($name) no window titled $title"
  wait_for 'frame_of "$window" >/dev/null' 30 || fail "($name) the window manager never framed the window"
}
quit_app() {
  kill -TERM "$app_pid"
  wait_for '! kill -0 "$app_pid" 2>/dev/null' 30 || fail "($name) the application did not quit"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
# Asks the window manager to move the window's frame to $1,$2 and waits until the frame has
# moved and the application has saved the frame it moved to; the window manager may adjust the
# place. (Waiting only for the saved value to change can see the save of the frame the window
# was shown at, and quit before the move has reached the application.)
move_and_save() { # x, y
  local x=$1 y=$2 was
  was=$(frame_of "$window")
  xdotool windowmove "$window" "$x" "$y"
  wait_for '[[ $(frame_of "$window") != "$was" ]]' 30 ||
    fail "($name) the window manager did not move the frame from $was"
  wait_for '[[ $(saved_frame "$key") == "$(frame_of "$window")" ]]' 30 ||
    fail "($name) the moved frame $(frame_of "$window") was not saved; saved: $(saved_frame "$key" || echo none)"
}

# name | switch | window title | autosave name | where the frame is left (well inside the screen)
cases=(
  "inbox|-inbox|Brisklet|Pebblewright.Inbox|150,60"
  "agents|-agents|Local agents|Brisklet.Agents|230,110"
  "settings|-settings|Settings|Brisklet.Settings|40,90"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name switch title key place <<<"$row"
  echo "== $name"
  use_temp_home "-$name"
  printf '[General]\nBrisklet.firstRunCompleted=true\nQuenby.interfaceLanguage=en\n' \
    >"$HOME/.config/Pebblewright/Pebblewright.conf"
  start_app
  move_and_save "${place%,*}" "${place#*,}"
  left=$(frame_of "$window")
  [[ $left == "$place,"* ]] || fail "($name) the window manager put the frame at $left, not $place"
  quit_app
  for start in 1 2 3; do
    start_app
    wait_for '[[ $(frame_of "$window") == "$left" ]]' 10 ||
      fail "($name) start $start: the frame is at $(frame_of "$window"), it was left at $left"
    quit_app
  done
  echo "($name) three starts kept the frame at $left"

  # Half of it below the screen's bottom edge.
  start_app
  IFS=, read -r _ _ _ height <<<"$left"
  IFS=, read -r _ top _ room <<<"$(free_area)"
  move_and_save "${place%,*}" $((top + room - height / 2))
  ! inside_free_area "$(frame_of "$window")" ||
    fail "($name) the window manager kept the frame inside the screen: $(frame_of "$window")"
  quit_app
  start_app
  wait_for 'inside_free_area "$(frame_of "$window")"' 10 ||
    fail "($name) a frame left half below the screen came back at $(frame_of "$window"), outside $(free_area)"
  [[ $(frame_of "$window") == *",${left#*,*,}" ]] ||
    fail "($name) the frame came back at $(frame_of "$window"), no longer the size of $left"
  echo "($name) a frame left half below the screen came back inside it at $(frame_of "$window")"
  quit_app
done
echo "PASS"
