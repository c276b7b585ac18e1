#!/bin/sh
# Draws the inbox with a few ideas in each layout on a real X server (Xvfb) and
# keeps one PNG per layout as a test artifact.
# Usage: inbox_layout_screenshots.sh <tests-app-inbox program> <output folder>
set -eu
program="$1"
out="$2"
mkdir -p "$out"
rm -f "$out"/inbox-*.png

status=0
xvfb-run -a -s "-screen 0 1400x1000x24" \
    env QT_QPA_PLATFORM=xcb PEBBLEWRIGHT_SCREENSHOT_DIR="$out" \
    timeout 90 "$program" --gtest_filter='InboxScreenshots.*:RemoteStatusSheetTest.Screenshot' --gtest_brief=1 ||
    status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the screenshot tests exited with $status (124: still running after 90 s)" >&2
    exit 1
fi

for name in three bottom sidebar compact narrow empty remote-status remote-status-zh-Hans; do
    if [ ! -s "$out/inbox-$name.png" ]; then
        echo "missing screenshot: $out/inbox-$name.png" >&2
        exit 1
    fi
done
echo "screenshots in $out"
