#!/usr/bin/env bash
# Screenshots of the run dashboard (step 5) of the real desktop program while a run with four workers is in
# progress: eight tables of 200,000 rows and more on the local PostgreSQL test server, copied into existing
# target tables whose check waits on an advisory lock that a psql session of this script holds. The
# run reaches a state where four tables are in progress and four wait, and stays there while the pictures are
# taken; then it is paused, then cancelled (still held: "Cancelling…"), then the lock is let go and the run
# ends. Each state at 960x640, 1180x780 and 1920x1080, in the dark and the light theme, in English and Thai.
# Names: dashboard-<theme>-<language>-<state>-<WxH>[-noconsole].png, state: 1-copying, 2-paused,
# 3-cancelling, 4-ending. PALVORENTH_SHOT_VARIANTS picks the variants (default "dark-en light-en dark-th
# light-th"). The PNGs are for looking at; they are not committed.
# Usage: scripts/dashboard-screenshots.sh [OUT_DIR] [BUILD_DIR]   (defaults /tmp/palvorenth-dashboard-shots, ./build)
# Needs the test servers' variables in the environment (source the output of scripts/test-servers.sh start).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-/tmp/palvorenth-dashboard-shots}" && cd "${1:-/tmp/palvorenth-dashboard-shots}" && pwd)"
build="${2:-$root/build}"
: "${PALVORENTH_PG_HOST:?start the test servers and source their variables first (scripts/test-servers.sh)}"

cmake --build "$build" --target palvorenth palvorenth_program_driver >/dev/null
rm -f "$out"/dashboard-*.png

source_db=palvorenth_dashboard
target_db=palvorenth_dashboard_copy
lock_key=73511
psql_admin() {
    PGPASSWORD=$PALVORENTH_PG_PASSWORD PGOPTIONS="-c client_min_messages=warning" psql -q -X -v ON_ERROR_STOP=1 \
        -h "$PALVORENTH_PG_HOST" -p "$PALVORENTH_PG_PORT" -U "$PALVORENTH_PG_USER" "$@"
}

# name:rows:row at which the target's trigger waits. Sizes stay under the size at which a table is cut
# into key ranges, so each table in progress is one worker's.
tables=(
    customer_accounts:220000:90000
    order_line_items_archive_2019_to_2024:450000:310000
    payment_transactions:300000:120000
    shipment_tracking_events:260000:200000
    invoice_documents:240000:60000
    product_price_history:280000:140000
    audit_trail_entries_partitioned_by_month:320000:100000
    warehouse_stock_movements:200000:80000
)
table_ddl() { # name
    echo "CREATE TABLE sales.$1 (id bigint PRIMARY KEY, account_id integer NOT NULL, amount numeric(12,2),"
    echo "    note text, created_at timestamptz NOT NULL DEFAULT now());"
}

psql_admin -d postgres -c "DROP DATABASE IF EXISTS $source_db" -c "DROP DATABASE IF EXISTS $target_db" \
    -c "CREATE DATABASE $source_db" -c "CREATE DATABASE $target_db" >/dev/null
{
    echo "CREATE SCHEMA sales;"
    for entry in "${tables[@]}"; do
        IFS=: read -r name rows _ <<<"$entry"
        table_ddl "$name"
        echo "INSERT INTO sales.$name SELECT g, g % 5000, (g % 100000) / 100.0, 'row ' || g,"
        echo "    timestamptz '2024-01-01' + g * interval '1 minute' FROM generate_series(1, $rows) AS g;"
    done
    echo "ANALYZE;"
} | psql_admin -d "$source_db" >/dev/null

# The target's tables exist (the run truncates them and keeps their definitions) and hold the run at a given
# row of each table for as long as this script's session keeps the advisory lock: a check that waits on the
# lock at that row (a check, not a trigger: the run switches the target's triggers off while it loads).
reset_target() {
    {
        echo "DROP SCHEMA IF EXISTS sales CASCADE; CREATE SCHEMA sales;"
        echo "CREATE FUNCTION sales.passes_hold(id bigint, hold bigint) RETURNS boolean LANGUAGE plpgsql AS \$\$"
        echo "BEGIN IF id = hold THEN PERFORM pg_advisory_lock_shared($lock_key);"
        echo "PERFORM pg_advisory_unlock_shared($lock_key); END IF; RETURN true; END \$\$;"
        for entry in "${tables[@]}"; do
            IFS=: read -r name _ hold <<<"$entry"
            table_ddl "$name"
            echo "ALTER TABLE sales.$name ADD CONSTRAINT ${name:0:40}_held CHECK (sales.passes_hold(id, $hold));"
        done
    } | psql_admin -d "$target_db" >/dev/null
}

waiting_workers() {
    psql_admin -d postgres -tA -c "SELECT count(*) FROM pg_stat_activity WHERE datname = '$target_db' AND \
        wait_event_type = 'Lock' AND wait_event = 'advisory'"
}

work=$(mktemp -d)
holder_pid=
cleanup() {
    if [ -n "$holder_pid" ]; then
        exec 3>&- || true
        wait "$holder_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

connection() { # side database
    cat <<EOF
type $1_host $PALVORENTH_PG_HOST
type $1_port $PALVORENTH_PG_PORT
type $1_database $2
type $1_schema sales
type $1_username $PALVORENTH_PG_USER
type $1_password \$PALVORENTH_PG_PASSWORD
EOF
}

state_shots() { # prefix state
    for size in 960x640 1180x780 1920x1080; do
        echo "resize mainWindow $size"
        echo "sleep 600"
        echo "shot mainWindow $1-$2-$size.png"
    done
    echo "resize mainWindow 1180x780"
    echo "click consoleToggle"
    echo "sleep 600"
    echo "shot mainWindow $1-$2-1180x780-noconsole.png"
    echo "click consoleToggle"
    echo "sleep 300"
}

for variant in ${PALVORENTH_SHOT_VARIANTS:-dark-en light-en dark-th light-th}; do
    theme=${variant%-*}
    language=${variant#*-}
    reset_target
    p="$out/dashboard-$variant"
    held="$work/held-$variant"
    if [ "$language" = th ]; then
        truncate="ล้างเฉพาะข้อมูล (คงโครงสร้าง DDL)" dont_save="ไม่บันทึก"
    else
        truncate="Truncate Data Only (Keep DDL)" dont_save="Don't Save"
    fi
    {
        echo "wait mainWindow visible 60000"
        [ "$theme" = light ] && echo "click themeButton"
        echo "choose engineChoice PostgreSQL"
        connection source "$source_db"
        connection target "$target_db"
        cat <<EOF
click nextButton
wait stepBadge "text~STEP 02/06" 90000
click tablePanel/fetchButton
wait tablePanel/tableList rows=${#tables[@]} 90000
wait taskProgressDialog hidden 90000
choose conflictChoice "$truncate"
type jobsChoice/qt_spinbox_lineedit 4
click nextButton
wait stepBadge "text~STEP 03/06"
click nextButton
wait stepBadge "text~STEP 04/06"
click dryRunButton
wait dryRunButton enabled 90000
click nextButton
wait stepBadge "text~STEP 05/06"
click startButton
waitfile $held 300000
sleep 1500
EOF
        state_shots "$p" 1-copying
        cat <<EOF
click pauseButton
wait runState visible
sleep 1200
EOF
        state_shots "$p" 2-paused
        cat <<EOF
click cancelButton
click yesButton
wait yesButton hidden
sleep 1200
EOF
        state_shots "$p" 3-cancelling
        cat <<EOF
mark release
wait stepBadge "text~STEP 06/06" 180000
sleep 800
EOF
        state_shots "$p" 4-ending
        cat <<EOF
close mainWindow
answer "$dont_save"
EOF
    } >"$work/scenario-$variant.txt"
    : >"$work/log-$variant.txt"

    # The lock the target's triggers wait on, held by a psql session fed through a pipe.
    mkfifo "$work/holder-$variant"
    psql_admin -d "$target_db" <"$work/holder-$variant" >/dev/null &
    holder_pid=$!
    exec 3>"$work/holder-$variant"
    echo "SELECT pg_advisory_lock($lock_key);" >&3

    mkdir -p "$work/home-$variant"
    HOME="$work/home-$variant" XDG_CONFIG_HOME="$work/home-$variant/.config" DBUS_SESSION_BUS_ADDRESS= \
        PALVORENTH_LANG="$language" \
        PALVORENTH_UPDATE_URL=http://127.0.0.1:9/version.json \
        PALVORENTH_UPDATE_FALLBACK_URL=http://127.0.0.1:9/version.json \
        PALVORENTH_DRIVE_SCENARIO="$work/scenario-$variant.txt" PALVORENTH_DRIVE_LOG="$work/log-$variant.txt" \
        LD_PRELOAD="$build/tests/libpalvorenth_program_driver.so" \
        timeout 900 xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$build/src/app/palvorenth" \
        >"$work/output-$variant.txt" 2>&1 &
    program=$!

    # Four workers waiting on the lock: four tables in progress, held there until the scenario says release.
    released=
    while kill -0 "$program" 2>/dev/null; do
        if [ ! -e "$held" ] && [ "$(waiting_workers)" -ge 4 ]; then
            touch "$held"
        fi
        if [ -z "$released" ] && grep -q ' mark release$' "$work/log-$variant.txt"; then
            echo "SELECT pg_advisory_unlock($lock_key);" >&3
            released=yes
        fi
        grep -q -E ' done$| fail ' "$work/log-$variant.txt" && break
        sleep 0.2
    done
    if [ -z "$released" ]; then
        echo "SELECT pg_advisory_unlock($lock_key);" >&3
        grep -q ' fail ' "$work/log-$variant.txt" && kill "$program" 2>/dev/null
    fi
    exec 3>&-
    wait "$holder_pid" || true
    holder_pid=
    set +e
    wait "$program"
    status=$?
    set -e
    if ! grep -q ' done$' "$work/log-$variant.txt"; then
        echo "dashboard-screenshots: the $variant scenario did not finish (status $status):" >&2
        grep -E ' (fail|ok) ' "$work/log-$variant.txt" | tail -5 >&2
        tail -20 "$work/output-$variant.txt" >&2
        exit 1
    fi
done
ls "$out"/dashboard-*.png
