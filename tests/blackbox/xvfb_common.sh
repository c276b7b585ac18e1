# Shared by the black-box scripts; sourced after they define `work` (a temp folder).
# Every wait has a bound, so that a run on a busy machine fails with its reason instead of
# running into the test's time limit: wait_for and wait_exit take one, and each program that
# waits on another party (the application, a selection's owner, the window manager) runs
# under timeout(1).

# Ends what the run started (the application, the window manager, the X server) and removes
# $work when the script exits; a script that starts more defines its own before sourcing this.
declare -F cleanup >/dev/null || cleanup() {
  [[ -n ${app_pid:-} ]] && kill -KILL "$app_pid" 2>/dev/null || true
  [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the run with the reason and what the application wrote; a script with more to
# show defines its own before sourcing this.
declare -F fail >/dev/null || fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$work"/app*.log; do [[ -f $log ]] && sed "s/^/app: /" "$log" >&2; done
  exit 1
}

# A private X server on the first free display number; sets xvfb_pid, DISPLAY and Qt's platform.
start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for '[[ -s $work/display ]]' 30 || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  export QT_QPA_PLATFORM=xcb
}

# A home of this run only under $work (store, settings, caches) and a private runtime folder;
# a suffix keeps several apart in one run.
use_temp_home() { # [suffix]
  export HOME=$work/home${1:-}
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$work/runtime${1:-}
  mkdir -p "$HOME/.config/Pebblewright" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Openbox on the private display, with a configuration of its own under the temp home (call
# use_temp_home first); sets wm_pid. Its output goes to $work/wm.log.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is missing (scripts/install-deps installs it)"
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_for 'timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 30 ||
    fail "openbox did not start"
}

# Gives window $1 the input focus and waits at most $2 seconds for it to arrive (xdotool's own
# wait has no end: a window manager may never hand it over); fails when it has not.
focus_window() { # window, seconds
  timeout "$2" xdotool windowfocus --sync "$1"
}

wait_for() { # condition, seconds
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Waits at most $2 seconds for the background process $1 to end and answers its exit status;
# one still running then is killed, and the answer is 124, as timeout(1) gives.
wait_exit() { # pid, seconds
  local pid=$1
  if ! wait_for '! kill -0 "$pid" 2>/dev/null' "$2"; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  fi
  wait "$pid"
}
