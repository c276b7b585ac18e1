#!/usr/bin/env bash
# The settings window of the real binary on a private X server: "-settings -settingsPage <page>"
# opens the window at each page, in English and in Chinese, and a second start hands a page
# over to the running window. One screenshot per page and language is kept as an artifact.
# The application runs without a network (its own network namespace) when the system allows
# one, so the updates page's check stays on this machine; otherwise that page is left out.
# Usage: settings_xvfb.sh <pebblewright> <output folder>
set -euo pipefail
app=$1
out=$2
mkdir -p "$out"
rm -f "$out"/settings-*.png

work=$(mktemp -d)
app_pid=""
xvfb_pid=""

source "$(dirname "$0")/xvfb_common.sh"
start_xvfb

use_temp_home

offline=()
pages=(general panel agents integrations remote sync usage updates lab feedback)
if unshare -rn true 2>/dev/null; then
  offline=(unshare -rn)
else
  echo "no network namespace here: the updates page is left out"
  pages=(general panel agents integrations remote sync usage lab feedback)
fi

visible_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true; }
settings_window() {
  local w
  for w in $(visible_windows); do
    if [[ $(xdotool getwindowname "$w") == "$1" ]]; then
      echo "$w"
      return 0
    fi
  done
  return 0
}
# Takes screenshots of window $1 into $2 until two in a row are the same: the page has done
# what it does on appearing. Gives up after 30 s and keeps the last one.
settled() {
  local previous="$work/settling.png" deadline=$((SECONDS + 30))
  timeout 30 import -window "$1" "$previous" || return 1
  while ((SECONDS < deadline)); do
    sleep 0.2
    timeout 30 import -window "$1" "$2" || return 1
    cmp -s "$previous" "$2" && return 0
    cp "$2" "$previous"
  done
  return 1
}
stop_app() {
  kill -TERM "$app_pid" 2>/dev/null || true
  wait_for '! kill -0 "$app_pid" 2>/dev/null' 30 || fail "the application did not end"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

for language in en zh-Hans; do
  if [[ $language == en ]]; then title=Settings; else title=设置; fi
  printf '[General]\nBrisklet.firstRunCompleted=true\nQuenby.interfaceLanguage=%s\n' "$language" \
    >"$HOME/.config/Pebblewright/Pebblewright.conf"
  for page in "${pages[@]}"; do
    echo "== $language $page"
    "${offline[@]}" "$app" -settings -settingsPage "$page" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for '[[ -n $(settings_window "$title") ]]' 30 || fail "-settingsPage $page did not open the settings window"
    window=$(settings_window "$title")
    # Pages that check something on appearing settle first.
    settled "$window" "$out/settings-$page-$language.png" || echo "the $page page kept changing; kept its last picture"
    [[ -s $out/settings-$page-$language.png ]] || fail "no screenshot of $page"
    stop_app
  done
done

echo "== a second start hands a page over to the open window"
printf '[General]\nBrisklet.firstRunCompleted=true\nQuenby.interfaceLanguage=en\n' \
  >"$HOME/.config/Pebblewright/Pebblewright.conf"
"${offline[@]}" "$app" -settings -settingsPage lab >"$work/app.log" 2>&1 &
app_pid=$!
wait_for '[[ -n $(settings_window Settings) ]]' 30 || fail "the settings window did not open"
before=$(mktemp -p "$work" XXXX.png)
after=$(mktemp -p "$work" XXXX.png)
# The page as it rests, so a change afterwards comes from the handed-over page.
settled "$(settings_window Settings)" "$before" || fail "the lab page never settled"
timeout 60 "${offline[@]}" "$app" -settingsPage feedback -settings >"$work/second.log" 2>&1 ||
  fail "the second start exited with $?"
kill -0 "$app_pid" 2>/dev/null || fail "the first instance died"
changed() {
  timeout 30 import -window "$(settings_window Settings)" "$after"
  ! cmp -s "$before" "$after"
}
wait_for changed 30 || fail "the handed-over page did not change the window"
cp "$after" "$out/settings-handed-feedback-en.png"
stop_app
echo "screenshots in $out"
echo "PASS"
