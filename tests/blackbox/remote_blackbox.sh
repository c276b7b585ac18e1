#!/usr/bin/env bash
# The phone's view of the real binary: remote continuation switched on, a private
# bus standing in for both the session and the system bus, a stand-in Avahi daemon
# on it, and a fake `codex` first on PATH. A Python client finds the port in the
# advertisement, pings, lists the fixture task and sends a message into it.
# Usage: remote_blackbox.sh <pebblewright> <blackbox-fake-avahi> <fixtures folder>
set -euo pipefail
app=$1
fake_avahi=$2
fixtures=$3

work=$(mktemp -d)
bus_pid=""
avahi_pid=""
app_pid=""
cleanup() {
  if [[ -n $app_pid ]]; then
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  [[ -n $avahi_pid ]] && kill "$avahi_pid" 2>/dev/null || true
  [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/xvfb_common.sh"

use_temp_home
code=482910
printf '[General]\nBrisklet.firstRunCompleted=true\nBrisklet.remoteContinuationEnabled=true\nBrisklet.remotePairingCode=%s\n' \
  "$code" >"$HOME/.config/Pebblewright/Pebblewright.conf"

# One private bus for everything: the Avahi daemon is looked for on the "system" bus.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
bus_pid=$!
wait_for '[[ -s $work/bus ]]' 10 || fail "no private bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS

: >"$work/avahi.txt"
"$fake_avahi" "$work/avahi.txt" &
avahi_pid=$!

# The fake Codex: answers the task listing with one task and records every call.
codex_dir=$work/codex
mkdir -p "$codex_dir"
cp "$fixtures/codex/fake-codex.sh" "$codex_dir/codex"
chmod +x "$codex_dir/codex"
cp "$fixtures/remote/blackbox/app-server-list.jsonl" "$codex_dir/stdout"
export PATH=$codex_dir:$PATH
export QT_QPA_PLATFORM=offscreen

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

echo "== the advertisement names the port"
wait_for '[[ -s $work/avahi.txt ]]' 20 || fail "nothing was advertised"
IFS=$'\t' read -r name type port <"$work/avahi.txt"
[[ $name == Brisklet && $type == _brisklet._tcp ]] || fail "advertised '$name' '$type'"

echo "== the phone's client on port $port"
timeout 120 python3 - "$port" "$code" "$codex_dir" <<'PY' || fail "client (exit $?)"
import http.client, json, os, sys, time, uuid

port, code, codex_dir = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def call(method, path, body=None, token=code):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    headers = {"x-brisklet-version": "blackbox"}
    if token is not None:
        headers["Authorization"] = "Bearer " + token
    connection.request(method, path, body=body, headers=headers)
    response = connection.getresponse()
    data = response.read()
    assert response.getheader("Connection") == "close", response.getheaders()
    connection.close()
    return response.status, data

status, data = call("GET", "/v1/ping", token=None)
assert status == 200, (status, data)
ping = json.loads(data)
assert ping["name"] == "Brisklet" and ping["protocol"] == "1", ping
print("ping", ping)

status, data = call("GET", "/v1/threads", token="000000")
assert (status, data) == (401, b"{}"), (status, data)

status, data = call("GET", "/v1/threads")
assert status == 200, (status, data)
threads = json.loads(data)
print("threads", threads)
assert [t["id"] for t in threads] == ["0199A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B"], threads
assert threads[0]["title"] == "Fixture task", threads

if os.environ.get("REMOTE_BLACKBOX_SEND", "1") == "1":
    command = {
        "id": str(uuid.uuid4()).upper(),
        "phoneID": str(uuid.uuid4()).upper(),
        "executorID": threads[0]["executorID"],
        "threadID": threads[0]["id"],
        "text": "from the phone",
        "createdAt": time.time() - 978307200,
    }
    status, data = call("POST", "/v1/send", json.dumps(command).encode())
    assert status == 200, (status, data)
    result = json.loads(data)
    print("send", result)
    assert result["id"] == command["id"] and result["state"] == "delivered", result
    calls = []
    for name in sorted(os.listdir(codex_dir)):
        if name.startswith("argv."):
            with open(os.path.join(codex_dir, name), "rb") as f:
                calls.append(f.read().split(b"\0")[:-1])
    queued = [c for c in calls if c and c[0] == b"queue"]
    assert len(queued) == 1, calls
    assert b"from the phone" in b" ".join(queued[0]), queued
PY
kill -0 "$app_pid" 2>/dev/null || fail "the application died"
# A normal quit withdraws the advertisement and ends the run cleanly.
kill -TERM "$app_pid"
wait_for '! kill -0 $app_pid 2>/dev/null' 20 || fail "the application did not quit on SIGTERM"
wait "$app_pid" || fail "the application exited with $?"
app_pid=""
echo "PASS"
