#!/usr/bin/env bash
# scripts/run --root DIR as a person runs it, in a virtual X server: the ostrel-server it
# starts serves that folder (its log says so), and the app it starts asks for the
# snapshot and gets it. Both are stopped the way a terminal's Ctrl+C stops them.
#   run_script.sh <checkout> <preset of the build under test> [plain|port-taken|no-server]
# port-taken: another ostrel-server already holds 127.0.0.1:8084; the script's own
#   server takes another port and the app asks that one, never the other.
# no-server: the folder cannot be served; the script says so and fails, and never says
#   what it would show.
# own-settings: the person's server.conf keeps the access token elsewhere (as for their
#   service); the script's server does not read it, and the app still gets the snapshot.
set -euo pipefail
checkout=$1
preset=$2
mode=${3:-plain}

work=$(mktemp -d)
log=$work/run.log
group=
finish() {
    if [ -n "${other_pid:-}" ]; then
        kill "$other_pid" 2>/dev/null || true
        wait "$other_pid" 2>/dev/null || true
    fi
    if [ -n "$group" ]; then
        kill -TERM -- "-$group" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 -- "-$group" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$group" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

folder="$work/My Documents"
mkdir -p "$folder/Reports"
printf 'quarterly' >"$folder/Reports/q3.txt"
printf 'notes' >"$folder/notes.md"

# The app's preferences go to a scratch home; scripts/run points the app at its own
# server for the run.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
export OSTREL_RUN_PRESET=$preset

other_pid=
if [ "$mode" = port-taken ]; then
    # Someone else's server on 8084 (if 8084 is busy already, that is taken as well).
    printf '%s' '{"owner_name":"Someone else","headline":"1,284 files in your personal cloud","metrics":[],"items":[]}' \
        >"$work/other.json"
    "$checkout/build/$preset/server/ostrel-server" --snapshot "$work/other.json" --listen 127.0.0.1:8084 \
        >"$work/other.log" 2>&1 &
    other_pid=$!
    for _ in $(seq 100); do
        (exec 3<>/dev/tcp/127.0.0.1/8084) 2>/dev/null && break
        sleep 0.1
    done
fi
if [ "$mode" = no-server ]; then
    folder="$work/no such folder"
fi
if [ "$mode" = own-settings ]; then
    mkdir -p "$XDG_CONFIG_HOME/ostrel"
    printf 'token-file=%s\n' "$work/elsewhere/server-token" >"$XDG_CONFIG_HOME/ostrel/server.conf"
fi

setsid xvfb-run -a "$checkout/scripts/run" --root "$folder" >"$log" 2>&1 &
group=$!

if [ "$mode" = no-server ]; then
    status=0
    wait "$group" || status=$?
    group=
    if [ "$status" -ne 0 ] && grep -qF "ostrel-server did not start" "$log" && ! grep -q "Ostrel shows" "$log"; then
        echo "scripts/run with a folder it cannot serve: failed and said so (status $status)"
        exit 0
    fi
    echo "scripts/run reported a server that did not start (status $status); its output:" >&2
    sed 's/^/  /' "$log" >&2
    exit 1
fi

# The request line: time, peer, method, target, status, bytes, duration.
answered=' GET /api/v1/snapshot 200 [0-9]+ '
for _ in $(seq 1200); do
    if grep -qF "serving the folder $folder on http://127.0.0.1:" "$log" && grep -qE "$answered" "$log"; then
        port=$(grep -oE "on http://127\.0\.0\.1:[0-9]+/api/v1/snapshot" "$log" | head -1 | sed -E 's/.*:([0-9]+)\/.*/\1/')
        if [ "$mode" = port-taken ]; then
            if [ "$port" = 8084 ]; then
                echo "scripts/run served on 8084 although another server held it" >&2
                exit 1
            fi
            if grep -qE "$answered" "$work/other.log"; then
                echo "the app asked the other server on 8084 for its snapshot:" >&2
                sed 's/^/  /' "$work/other.log" >&2
                exit 1
            fi
        fi
        if [ "$mode" = own-settings ] && [ -e "$work/elsewhere/server-token" ]; then
            echo "scripts/run's server read the person's server.conf" >&2
            exit 1
        fi
        echo "scripts/run --root ($mode): the server serves the folder on port $port and the app got its snapshot"
        grep -E "serving|taken|$answered" "$log" | sed 's/^/  /'
        exit 0
    fi
    kill -0 "$group" 2>/dev/null || break
    sleep 0.1
done

echo "scripts/run --root ($mode) did not serve the folder to the app; its output:" >&2
sed 's/^/  /' "$log" >&2
exit 1
