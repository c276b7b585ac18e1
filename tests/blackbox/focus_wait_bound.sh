#!/usr/bin/env bash
# The black-box scripts' wait for a window's focus ends within its bound when the focus never
# arrives: with an xdotool whose "windowfocus --sync" never returns, it fails instead of
# holding the script until the test's time limit. Needs no X server.
# Usage: focus_wait_bound.sh <fixtures folder>
set -euo pipefail
fixtures=$1

work=$(mktemp -d)
focus_pid=""
cleanup() {
  # The wait runs in a process group of its own, so a hung one ends whole (the fake's sleep too).
  [[ -n $focus_pid ]] && kill -KILL -- "-$focus_pid" 2>/dev/null || true
  rm -rf "$work"
}
source "$(dirname "$0")/xvfb_common.sh"

mkdir "$work/bin"
cp "$fixtures/blackbox/xdotool-focus-never-comes.sh" "$work/bin/xdotool"
chmod +x "$work/bin/xdotool"
export PATH=$work/bin:$PATH XDOTOOL_CALLS=$work/xdotool-calls

started=$SECONDS
set -m
focus_window 4242 2 &
focus_pid=$!
set +m
wait_for '! kill -0 "$focus_pid" 2>/dev/null' 30 || fail "the focus wait did not end within 30 seconds"
status=0
wait "$focus_pid" || status=$?
focus_pid=""
((status != 0)) || fail "the focus wait reported a focus that never came"
grep -qx 'windowfocus --sync 4242' "$work/xdotool-calls" ||
  fail "the focus wait did not ask xdotool for the focus: $(cat "$work/xdotool-calls" 2>/dev/null)"
echo "PASS: the focus wait failed (status $status) after $((SECONDS - started)) s"
