#!/usr/bin/env bash
# Ctrl+V in every multi-line editor of the real binary on a private X server, where nothing
# owns the clipboard: the application keeps running and the typed text stays as it was; then
# with a text on the clipboard, Ctrl+V pastes it. Each editor gets a fresh run and home, and
# nothing owns the clipboard when a case starts. The editor's text is read back through the
# primary selection (Ctrl+A selects all), which leaves the clipboard alone.
# Usage: paste_xvfb.sh <pebblewright> <fixtures folder>
set -euo pipefail
app=$1
fixtures=$2

work=$(mktemp -d)
app_pid=""
xvfb_pid=""
owners=()
cleanup() {
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null || true
  local owner
  for owner in "${owners[@]}"; do kill "$owner" 2>/dev/null || true; done
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/xvfb_common.sh"
command -v xclip >/dev/null || fail "xclip is missing (scripts/install-deps installs it)"
start_xvfb

# The inbox with its composer row under the list.
with_bottom_composer() {
  printf 'Brisklet.inboxLayout=bottom\n' >>"$HOME/.config/Pebblewright/Pebblewright.conf"
}

# The agents window lists Claude Code's fixture sessions, so a session and its composer show.
with_claude_sessions() {
  mkdir -p "$HOME/.local/bin" "$HOME/.claude"
  cp "$fixtures/agents/claude/fake-claude.sh" "$HOME/.local/bin/claude"
  chmod +x "$HOME/.local/bin/claude"
  cp -r "$fixtures/agents/claude/projects" "$HOME/.claude/projects"
}

# name | switches | window title | points clicked in the window, the editor's last | set-up
cases=(
  "panel||Brisklet · Capture an idea|260,150|"
  "inbox-new-idea|-inbox|Brisklet|680,360|"
  "inbox-bottom-composer|-inbox|Brisklet|511,622|with_bottom_composer"
  "feedback|-settings -settingsPage feedback|Settings|540,210|"
  "agents-composer|-agents|Local agents|300,75 611,599|with_claude_sessions"
)

selection() { timeout 5 xclip -o -selection "$1" 2>/dev/null || true; }
# Makes an outside program own selection $1 with text $2 (it ends once it loses it).
own_selection() { # selection, text
  local which=$1 text=$2
  printf '%s' "$text" | xclip -quiet -selection "$which" -i >/dev/null 2>&1 &
  owners+=($!)
  wait_for '[[ $(selection "$which") == "$text" ]]' 10 || fail "xclip did not take the $which selection"
}
alive() { kill -0 "$app_pid" 2>/dev/null; }
# Selects the editor's whole text and waits until it is the primary selection (or the
# application has gone).
shown_text_is() { # expected text, [seconds]
  local expected=$1
  xdotool key ctrl+a
  wait_for '! alive || [[ $(selection primary) == "$expected" ]]' "${2:-15}" || true
  alive || fail "($name) the application died"
  [[ $(selection primary) == "$expected" ]]
}

for row in "${cases[@]}"; do
  IFS='|' read -r name switches title points setup <<<"$row"
  echo "== $name"
  use_temp_home "-$name"
  printf '[General]\nBrisklet.firstRunCompleted=true\nQuenby.interfaceLanguage=en\n' \
    >"$HOME/.config/Pebblewright/Pebblewright.conf"
  if [[ -n $setup ]]; then "$setup"; fi
  # shellcheck disable=SC2086 # the switches are words
  PATH=$HOME/.local/bin:$PATH "$app" $switches >"$work/app.log" 2>&1 &
  app_pid=$!

  window=""
  find_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      [[ $(xdotool getwindowname "$w") == "$title" ]] && window=$w && return 0
    done
    return 1
  }
  wait_for find_window 30 || fail "($name) no window titled $title"

  # Clicked and typed into until the editor holds the text: the window may still be filling.
  focused=""
  deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    # The focus may never arrive (the click below gives it too): a bounded wait for it.
    focus_window "$window" 5 2>/dev/null || true
    for point in $points; do
      xdotool mousemove --window "$window" "${point%,*}" "${point#*,}" click 1
    done
    xdotool key ctrl+a
    xdotool type --delay 20 kept
    if shown_text_is kept 3; then
      focused=yes
      break
    fi
  done
  [[ -n $focused ]] || fail "($name) typing did not reach the editor"

  # Nothing owns the clipboard; the primary selection is someone else's, so the next read
  # shows the editor's text as it is after the paste.
  [[ -z $(selection clipboard) ]] || fail "($name) something owns the clipboard"
  own_selection primary stale
  xdotool key ctrl+End ctrl+v
  shown_text_is kept || fail "($name) Ctrl+V with nothing to paste left '$(selection primary)'"

  own_selection clipboard pasted
  xdotool key ctrl+End ctrl+v
  shown_text_is keptpasted || fail "($name) Ctrl+V pasted '$(selection primary)', not 'keptpasted'"
  echo "($name) Ctrl+V with nothing to paste changed nothing; a text pasted"

  kill -TERM "$app_pid"
  wait_for '! alive' 30 || fail "($name) the application did not end"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  # The clipboard's owner goes too, so the next case starts with nothing on it.
  for owner in "${owners[@]}"; do kill "$owner" 2>/dev/null || true; done
  owners=()
  wait_for '[[ -z $(selection clipboard) ]]' 10 || fail "($name) the clipboard stayed owned"
done
echo "PASS"
