#!/usr/bin/env bash
# Screenshots of the real desktop program, `palvorenth`, as a user sees it: it runs under a virtual display
# and is driven through its widgets by the test driver library (tests/driver), in the dark theme it starts in,
# in the light one and in Thai: the splash, the six wizard steps on a small sample shop copied on the local
# PostgreSQL test server, each at the minimum size (960x640), the first size (1180x780) and 1920x1080, with
# the help panel open and closed and the console shown and hidden, then the rule dialog, the About window
# and the profile manager. The PNGs are for looking at; they are not committed.
# Names: program-<theme>-<language>-<step>-<WxH>[-help|-noconsole].png
# PALVORENTH_SHOT_VARIANTS picks the variants (default "dark-en light-en dark-th light-th").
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
# A dozen small archive tables beside the shop's four, so that the lists have more rows than fit.
for i in $(seq 1 12); do
    echo "CREATE TABLE shop.archive_$(printf %02d "$i") (id integer PRIMARY KEY, note text);"
    echo "INSERT INTO shop.archive_$(printf %02d "$i") SELECT g, 'note ' || g FROM generate_series(1, ${i}00) AS g;"
done | psql_admin -d palvorenth_shots >/dev/null
psql_admin -d palvorenth_shots -c "ANALYZE" >/dev/null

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

# The step's pictures: the three sizes with the console shown, then the help panel open at the first, the
# minimum and the large size, then (from step 2 on, where it can be hidden) the console hidden at the first size.
step_shots() { # prefix step
    for size in 1180x780 960x640 1920x1080; do
        echo "resize mainWindow $size"
        echo "sleep 400"
        echo "shot mainWindow $1-$2-$size.png"
    done
    echo "resize mainWindow 1180x780"
    echo "click helpToggle"
    echo "sleep 500"
    echo "shot mainWindow $1-$2-1180x780-help.png"
    echo "resize mainWindow 960x640"
    echo "sleep 400"
    echo "shot mainWindow $1-$2-960x640-help.png"
    echo "resize mainWindow 1920x1080"
    echo "sleep 400"
    echo "shot mainWindow $1-$2-1920x1080-help.png"
    echo "click helpToggle"
    echo "resize mainWindow 1180x780"
    echo "sleep 400"
    if [ "$2" != 1-connections ]; then
        echo "click consoleToggle"
        echo "sleep 400"
        echo "shot mainWindow $1-$2-1180x780-noconsole.png"
        echo "click consoleToggle"
        echo "sleep 300"
    fi
}

for variant in ${PALVORENTH_SHOT_VARIANTS:-dark-en light-en dark-th light-th}; do
    theme=${variant%-*}
    language=${variant#*-}
    psql_admin -d palvorenth_shots_copy -c "DROP SCHEMA IF EXISTS shop CASCADE" -c "CREATE SCHEMA shop" >/dev/null
    p="$out/program-$variant"
    dont_save="Don't Save"
    [ "$language" = th ] && dont_save="ไม่บันทึก"
    {
        echo "wait splashScreen visible 60000"
        echo "sleep 1050"
        echo "shot splashScreen $p-0-splash.png"
        echo "wait mainWindow visible 60000"
        [ "$theme" = light ] && echo "click themeButton"
        echo "choose engineChoice PostgreSQL"
        connection source palvorenth_shots
        connection target palvorenth_shots_copy
        echo "sleep 500"
        step_shots "$p" 1-connections
        cat <<EOF
click nextButton
wait stepBadge "text~STEP 02/06" 90000
click tablePanel/fetchButton
wait tablePanel/tableList rows=16 90000
wait taskProgressDialog hidden 90000
sleep 800
EOF
        step_shots "$p" 2-schema
        # The options card opened by hand where it folds (the first size with the help panel open).
        cat <<EOF
click helpToggle
sleep 400
click optionsFoldToggle
sleep 400
shot mainWindow $p-2-schema-1180x780-help-options.png
click optionsFoldToggle
click helpToggle
sleep 300
click nextButton
wait stepBadge "text~STEP 03/06"
sleep 800
EOF
        step_shots "$p" 3-rules
        cat <<EOF
click ruleAdd
wait conditionEditDialog visible
sleep 500
shot conditionEditDialog $p-3-rule-dialog.png
type conditionColumn no
sleep 500
shot screen $p-3-rule-dialog-columns.png
close conditionEditDialog
wait conditionEditDialog hidden
click nextButton
wait stepBadge "text~STEP 04/06"
click dryRunButton
wait dryRunButton enabled 90000
sleep 500
EOF
        step_shots "$p" 4-summary
        cat <<EOF
click nextButton
wait stepBadge "text~STEP 05/06"
sleep 500
EOF
        step_shots "$p" 5-replication
        cat <<EOF
click startButton
wait stepBadge "text~STEP 06/06" 180000
sleep 800
EOF
        step_shots "$p" 6-ending
        cat <<EOF
click aboutButton
wait aboutDialog visible
sleep 500
shot aboutDialog $p-7-about.png
click aboutCloseButton
wait aboutDialog hidden
click openProfileButton
answer "$dont_save"
wait profileManagerDialog visible
sleep 500
shot screen $p-8-profile-manager.png
shot mainWindow $p-8-behind-profile-manager.png
click profileManagerDialog/closeButton
wait profileManagerDialog hidden
close mainWindow
answer "$dont_save"
EOF
    } >"$work/scenario-$variant.txt"
    : >"$work/log-$variant.txt"
    # A home of its own: an empty recent list, and no session bus, so no credential store is touched.
    mkdir -p "$work/home-$variant"
    set +e
    HOME="$work/home-$variant" XDG_CONFIG_HOME="$work/home-$variant/.config" DBUS_SESSION_BUS_ADDRESS= \
        PALVORENTH_LANG="$language" \
        PALVORENTH_UPDATE_URL=http://127.0.0.1:9/version.json \
        PALVORENTH_UPDATE_FALLBACK_URL=http://127.0.0.1:9/version.json \
        PALVORENTH_DRIVE_SCENARIO="$work/scenario-$variant.txt" PALVORENTH_DRIVE_LOG="$work/log-$variant.txt" \
        LD_PRELOAD="$build/tests/libpalvorenth_program_driver.so" \
        timeout 900 xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$build/src/app/palvorenth" \
        >"$work/output-$variant.txt" 2>&1
    status=$?
    set -e
    if ! grep -q ' done$' "$work/log-$variant.txt"; then
        echo "program-screenshots: the $variant scenario did not finish (status $status):" >&2
        grep -E ' (fail|ok) ' "$work/log-$variant.txt" | tail -5 >&2
        tail -20 "$work/output-$variant.txt" >&2
        exit 1
    fi
done
ls "$out"/program-*.png
