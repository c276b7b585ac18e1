#!/usr/bin/env bash
# The agents window of the real binary on a private X server: started with "-agents" on a
# temp home holding Claude Code session files and a stand-in `codex`, once in English and
# once in Chinese. Each run checks the window's size and title, clicks Codex in the agent
# column, waits until its latest task has been read, and keeps a screenshot.
# Usage: agent_browser_xvfb.sh <pebblewright> <output folder>
set -euo pipefail
app=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../fixtures/agents
mkdir -p "$out"
rm -f "$out"/agents-*.png

work=$(mktemp -d)
app_pid=""
xvfb_pid=""

source "$(dirname "$0")/xvfb_common.sh"
start_xvfb

run_case() { # language raw value, expected window title
  local language=$1 title=$2
  use_temp_home "-$language"
  mkdir -p "$HOME/.local/bin" "$HOME/.claude"
  printf '[General]\nBrisklet.firstRunCompleted=true\nQuenby.interfaceLanguage=%s\n' "$language" \
    >"$HOME/.config/Pebblewright/Pebblewright.conf"
  cp "$fixtures/browser/fake-codex.sh" "$HOME/.local/bin/codex"
  cp "$fixtures/claude/fake-claude.sh" "$HOME/.local/bin/claude"
  chmod +x "$HOME/.local/bin/codex" "$HOME/.local/bin/claude"
  cp -r "$fixtures/claude/projects" "$HOME/.claude/projects"
  PATH=$HOME/.local/bin:$PATH "$app" -agents >"$work/app-$language.log" 2>&1 &
  app_pid=$!

  local window=""
  find_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      if [[ $(xdotool getwindowname "$w") == "$title" ]]; then
        window=$w
        return 0
      fi
    done
    return 1
  }
  wait_for find_window 15 || fail "($language) no visible window titled $title"
  local geometry=""
  sized() { geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'); [[ $geometry == 900x620 ]]; }
  wait_for sized 10 || fail "($language) the agents window is $geometry, not 900x620"

  # Claude Code comes first and is selected; a click on the second row selects Codex, whose
  # latest task's transcript is then read.
  # The row is there once discovery has answered, so the click is repeated until it lands.
  local deadline=$((SECONDS + 20))
  until [[ -f $HOME/.codex-thread-read ]]; do
    ((SECONDS < deadline)) || fail "($language) the latest Codex task was never read"
    xdotool mousemove --window "$window" 95 75 click 1
    wait_for '[[ -f $HOME/.codex-thread-read ]]' 2 || true
  done
  # The window has settled once two screenshots in a row are the same.
  local shot=$out/agents-$language.png previous=$work/previous.png
  timeout 30 import -window "$window" "$previous" || fail "($language) no screenshot of the window"
  wait_for 'timeout 30 import -window "$window" "$shot" && cmp -s "$shot" "$previous" || { cp "$shot" "$previous"; false; }' 10 ||
    fail "($language) the window kept changing"
  echo "agents window ($language): $geometry, titled $title; screenshot $shot"

  kill -TERM "$app_pid"
  wait_for '! kill -0 "$app_pid" 2>/dev/null' 30 || fail "($language) the application did not quit"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

run_case en "Local agents"
run_case zh-Hans "本机 Agent"
