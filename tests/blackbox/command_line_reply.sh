#!/usr/bin/env bash
# "--help" and "--version" of the real binary with no display at all: each prints its answer,
# exits 0 and starts nothing (no store, no single-instance socket, nothing on standard error).
# Usage: command_line_reply.sh <pebblewright> <version>
set -euo pipefail
app=$1
version=$2

work=$(mktemp -d)
source "$(dirname "$0")/xvfb_common.sh"
use_temp_home
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

help_lines=(
  "-inbox" "-agents" "-settings" "-settingsPage <page>" "--show-panel" "-panel" "--help" "--version"
)

# arguments | what standard output must be ("help": a line for each switch)
cases=(
  "--help|help"
  "--version|pebblewright $version"
  "-inbox --help|help"
  "--show-panel --version|pebblewright $version"
)

for row in "${cases[@]}"; do
  IFS='|' read -r arguments expected <<<"$row"
  echo "== $arguments"
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  timeout 30 "$app" $arguments >"$work/out" 2>"$work/err" || status=$?
  ((status == 0)) || fail "($arguments) exited with $status: $(cat "$work/err")"
  [[ ! -s $work/err ]] || fail "($arguments) wrote to standard error: $(cat "$work/err")"
  if [[ $expected == help ]]; then
    for switch in "${help_lines[@]}"; do
      grep -qE "^  ${switch} " "$work/out" || fail "($arguments) the help has no line for $switch: $(cat "$work/out")"
    done
  else
    [[ $(cat "$work/out") == "$expected" ]] || fail "($arguments) printed '$(cat "$work/out")', not '$expected'"
  fi
  [[ -z $(ls -A "$XDG_RUNTIME_DIR") && ! -e $XDG_DATA_HOME/Pebblewright ]] ||
    fail "($arguments) the application started: $(ls -A "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME")"
done
echo "PASS"
