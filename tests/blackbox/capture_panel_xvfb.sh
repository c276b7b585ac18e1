#!/usr/bin/env bash
# On a real X server (Xvfb): the capture panel opens 520×280, centred near the top of the screen
# under the pointer, Escape unmaps it, and a screenshot of it in English and in Chinese is kept.
# Usage: capture_panel_xvfb.sh <tests-app-capture program> <output folder>
set -euo pipefail
if [[ -z ${PEBBLEWRIGHT_UNDER_XVFB:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" env PEBBLEWRIGHT_UNDER_XVFB=1 "$0" "$@"
fi
program=$1
out=$2
mkdir -p "$out"
rm -f "$out"/capture-panel-*.png
work=$(mktemp -d)
source "$(dirname "$0")/xvfb_common.sh"

screen_w=1280
want_x=$(((screen_w - 520) / 2))
want_y=72

# Starts the probe in the background; sets `pid` and `window` (empty when it never showed).
start_probe() {
    local mode=$1
    local log="$work/probe-$mode.log"
    # There before the probe starts writing to it, so the first look below cannot miss it.
    : >"$log"
    QT_QPA_PLATFORM=xcb PEBBLEWRIGHT_CAPTURE_PROBE="$mode" \
        "$program" --gtest_filter='CapturePanelTest.BlackBoxProbe' --gtest_brief=1 >"$log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 600); do
        window=$(sed -n 's/^WINDOW //p' "$log")
        [[ -n $window ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if [[ -z $window ]]; then
        echo "the probe never showed its window ($mode)"
        cat "$log"
        kill "$pid" 2>/dev/null || true
        return 1
    fi
}

wait_unmapped() {
    local state
    for _ in $(seq 1 600); do
        state=$(xwininfo -id "$1" 2>/dev/null | awk '/Map State/ {print $3}')
        [[ $state != IsViewable ]] && return 0
        sleep 0.05
    done
    return 1
}

run_case() {
    local language=$1
    local log="$work/probe-$language.log"
    start_probe "$language"

    local info x y w h state
    # The server may still be applying the last move and resize: look until it has (or 30 s).
    for _ in $(seq 1 600); do
        info=$(xwininfo -id "$window")
        x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
        y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
        w=$(awk '/ Width:/ {print $2}' <<<"$info")
        h=$(awk '/ Height:/ {print $2}' <<<"$info")
        state=$(awk '/Map State/ {print $3}' <<<"$info")
        [[ $state == IsViewable && $w == 520 && $h == 280 && $x == "$want_x" && $y == "$want_y" ]] && break
        sleep 0.05
    done
    if [[ $state != IsViewable || $w != 520 || $h != 280 || $x != "$want_x" || $y != "$want_y" ]]; then
        echo "panel ($language): $state ${w}x${h}+${x}+${y}, want IsViewable 520x280+${want_x}+${want_y}"
        kill "$pid" 2>/dev/null || true
        return 1
    fi

    # Shown on every desktop.
    if ! xprop -id "$window" _NET_WM_DESKTOP | grep -q '= 4294967295'; then
        echo "panel ($language) is not on every desktop: $(xprop -id "$window" _NET_WM_DESKTOP)"
        kill "$pid" 2>/dev/null || true
        return 1
    fi

    import -window root -crop "560x320+$((x - 20))+$((y - 20))" "$out/capture-panel-$language.png"

    # The focus may never arrive; Escape then tells by leaving the panel mapped.
    focus_window "$window" 5 2>/dev/null || true
    xdotool key Escape
    local unmapped=""
    wait_unmapped "$window" && unmapped=yes
    if ! wait_exit "$pid" 120; then
        echo "the probe failed or did not end ($language)"
        cat "$log"
        return 1
    fi
    if [[ -z $unmapped ]]; then
        echo "Escape left the panel mapped ($language)"
        return 1
    fi
    echo "panel ($language): 520x280+${x}+${y}; Escape unmapped it; screenshot $out/capture-panel-$language.png"
}

# Giving the focus to a window of another process hides the panel.
dismiss_case() {
    start_probe en
    local panel_pid=$pid panel=$window
    focus_window "$panel" 5 2>/dev/null || true
    # The panel must hold the focus before another window takes it.
    for _ in $(seq 1 600); do
        [[ $(xdotool getwindowfocus 2>/dev/null) == "$panel" ]] && break
        sleep 0.05
    done
    start_probe other
    local other_pid=$pid other=$window
    focus_window "$other" 5 || echo "the other window did not take the focus"
    local unmapped=""
    wait_unmapped "$panel" && unmapped=yes
    kill "$other_pid" 2>/dev/null || true
    wait_exit "$other_pid" 30 || true
    if ! wait_exit "$panel_pid" 120 || [[ -z $unmapped ]]; then
        echo "focusing another application left the panel mapped"
        cat "$work/probe-en.log"
        return 1
    fi
    echo "focusing another application hid the panel"
}

# The pointer rests on the screen, so the panel opens there.
xdotool mousemove 640 400
run_case en
run_case zh-Hans
dismiss_case
