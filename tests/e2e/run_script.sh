#!/usr/bin/env bash
# scripts/run --root DIR as a person runs it, in a virtual X server: the ostrel-server it
# starts serves that folder (its log says so), and the app it starts asks for the
# snapshot and gets it. Both are stopped the way a terminal's Ctrl+C stops them.
#   run_script.sh <checkout> <preset of the build under test>
set -euo pipefail
checkout=$1
preset=$2

work=$(mktemp -d)
log=$work/run.log
group=
finish() {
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

# The app's preferences go to a scratch home: the address stays the default one, which
# is where scripts/run's server listens.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
export OSTREL_RUN_PRESET=$preset
setsid xvfb-run -a "$checkout/scripts/run" --root "$folder" >"$log" 2>&1 &
group=$!

served="serving the folder $folder on http://127.0.0.1:8084/api/v1/snapshot"
# The request line: time, peer, method, target, status, bytes, duration.
answered=' GET /api/v1/snapshot 200 [0-9]+ '
for _ in $(seq 1200); do
    if grep -qF "$served" "$log" && grep -qE "$answered" "$log"; then
        echo "scripts/run --root: the server serves the folder and the app got its snapshot"
        grep -E "serving|$answered" "$log" | sed 's/^/  /'
        exit 0
    fi
    kill -0 "$group" 2>/dev/null || break
    sleep 0.1
done

echo "scripts/run --root did not serve the folder to the app; its output:" >&2
sed 's/^/  /' "$log" >&2
exit 1
