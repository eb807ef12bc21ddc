#!/usr/bin/env bash
# Screenshots of the real desktop program, `palvorenth`, as a user sees it: it runs under a virtual 1280x800
# display and is driven through its widgets by the test driver library (tests/driver), in the dark theme it
# starts in and again in the light one: the splash, the six wizard steps on a small sample shop copied
# on the local PostgreSQL test server, the About window and the profile manager. The PNGs are for looking
# at; they are not committed.
# Usage: scripts/program-screenshots.sh [OUT_DIR] [BUILD_DIR]   (defaults /tmp/palvorenth-program-shots, ./build)
# Needs the test servers' variables in the environment (source the output of scripts/test-servers.sh start).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-/tmp/palvorenth-program-shots}" && cd "${1:-/tmp/palvorenth-program-shots}" && pwd)"
build="${2:-$root/build}"
: "${PALVORENTH_PG_HOST:?start the test servers and source their variables first (scripts/test-servers.sh)}"

cmake --build "$build" --target palvorenth palvorenth_program_driver >/dev/null
rm -f "$out"/program-*.png

# The sample shop (as scripts/demo.sh loads it) with an empty target, made fresh for every run.
psql_admin() { PGPASSWORD=$PALVORENTH_PG_PASSWORD PGOPTIONS="-c client_min_messages=warning" psql -q -v ON_ERROR_STOP=1 -h "$PALVORENTH_PG_HOST" \
    -p "$PALVORENTH_PG_PORT" -U "$PALVORENTH_PG_USER" "$@"; }
psql_admin -d postgres -c "DROP DATABASE IF EXISTS palvorenth_shots" -c "DROP DATABASE IF EXISTS palvorenth_shots_copy" \
    -c "CREATE DATABASE palvorenth_shots" -c "CREATE DATABASE palvorenth_shots_copy" >/dev/null
psql_admin -d palvorenth_shots -f "$root/scripts/sample/postgres-sample.sql" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

connection() { # side database
    cat <<EOF
type $1_host $PALVORENTH_PG_HOST
type $1_port $PALVORENTH_PG_PORT
type $1_database $2
type $1_schema shop
type $1_username $PALVORENTH_PG_USER
type $1_password \$PALVORENTH_PG_PASSWORD
EOF
}

for theme in dark light; do
    psql_admin -d palvorenth_shots_copy -c "DROP SCHEMA IF EXISTS shop CASCADE" -c "CREATE SCHEMA shop" >/dev/null
    p="$out/program-$theme"
    {
        echo "wait splashScreen visible 60000"
        echo "sleep 1050"
        echo "shot splashScreen $p-0-splash.png"
        echo "wait mainWindow visible 60000"
        [ "$theme" = light ] && echo "click themeButton"
        echo "choose engineChoice PostgreSQL"
        connection source palvorenth_shots
        connection target palvorenth_shots_copy
        cat <<EOF
sleep 500
shot mainWindow $p-1-connections.png
click nextButton
wait stepBadge "text~STEP 02/06" 90000
click tablePanel/fetchButton
wait tablePanel/tableList rows=4 90000
wait taskProgressDialog hidden 90000
sleep 800
shot mainWindow $p-2-schema.png
click nextButton
wait stepBadge "text~STEP 03/06"
sleep 800
shot mainWindow $p-3-rules.png
click nextButton
wait stepBadge "text~STEP 04/06"
click dryRunButton
wait dryRunStatus "text~Dry-Run finished" 90000
sleep 500
shot mainWindow $p-4-summary.png
click nextButton
wait stepBadge "text~STEP 05/06"
sleep 500
shot mainWindow $p-5-replication.png
click startButton
wait stepBadge "text~STEP 06/06" 180000
sleep 800
shot mainWindow $p-6-ending.png
click aboutButton
wait aboutDialog visible
sleep 500
shot aboutDialog $p-7-about.png
click aboutCloseButton
wait aboutDialog hidden
click openProfileButton
answer "Don't Save"
wait profileManagerDialog visible
sleep 500
shot profileManagerDialog $p-8-profile-manager.png
click profileManagerDialog/closeButton
wait profileManagerDialog hidden
close mainWindow
answer "Don't Save"
EOF
    } >"$work/scenario-$theme.txt"
    : >"$work/log-$theme.txt"
    # A home of its own: an empty recent list, and no session bus, so no credential store is touched.
    mkdir -p "$work/home-$theme"
    set +e
    HOME="$work/home-$theme" XDG_CONFIG_HOME="$work/home-$theme/.config" DBUS_SESSION_BUS_ADDRESS= \
        PALVORENTH_UPDATE_URL=http://127.0.0.1:9/version.json \
        PALVORENTH_UPDATE_FALLBACK_URL=http://127.0.0.1:9/version.json \
        PALVORENTH_DRIVE_SCENARIO="$work/scenario-$theme.txt" PALVORENTH_DRIVE_LOG="$work/log-$theme.txt" \
        LD_PRELOAD="$build/tests/libpalvorenth_program_driver.so" \
        timeout 600 xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$build/src/app/palvorenth" \
        >"$work/output-$theme.txt" 2>&1
    status=$?
    set -e
    if ! grep -q ' done$' "$work/log-$theme.txt"; then
        echo "program-screenshots: the $theme scenario did not finish (status $status):" >&2
        grep -E ' (fail|ok) ' "$work/log-$theme.txt" | tail -5 >&2
        tail -20 "$work/output-$theme.txt" >&2
        exit 1
    fi
done
ls "$out"/program-*.png
