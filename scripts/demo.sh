#!/usr/bin/env bash
# The main job on a local sample: starts a throwaway PostgreSQL server (and MariaDB beside it) with a small
# shop schema as the source and an empty database as the target, then starts Palvorenth on them: the
# desktop program where there is a display, the command-line program otherwise.
# Stop the servers afterwards with: PALVORENTH_TEST_STATE=/tmp/palvorenth-demo scripts/test-servers.sh stop
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
fi
bash scripts/build.sh

export PALVORENTH_TEST_STATE=/tmp/palvorenth-demo
if [ ! -e "$PALVORENTH_TEST_STATE/env.sh" ]; then
    bash scripts/test-servers.sh start >/dev/null
    # shellcheck disable=SC1091
    source "$PALVORENTH_TEST_STATE/env.sh"
    export PGPASSWORD=$PALVORENTH_PG_PASSWORD
    psql -q -h "$PALVORENTH_PG_HOST" -p "$PALVORENTH_PG_PORT" -U "$PALVORENTH_PG_USER" -d postgres \
        -c "CREATE DATABASE palvorenth_sample" -c "CREATE DATABASE palvorenth_sample_copy"
    psql -q -h "$PALVORENTH_PG_HOST" -p "$PALVORENTH_PG_PORT" -U "$PALVORENTH_PG_USER" -d palvorenth_sample \
        -v ON_ERROR_STOP=1 -f scripts/sample/postgres-sample.sql
fi
# shellcheck disable=SC1091
source "$PALVORENTH_TEST_STATE/env.sh"

cat <<INFO
Sample source: PostgreSQL on $PALVORENTH_PG_HOST:$PALVORENTH_PG_PORT, database palvorenth_sample, schema shop
Sample target: the same server, database palvorenth_sample_copy
Account:       user $PALVORENTH_PG_USER, password in $PALVORENTH_TEST_STATE/env.sh
INFO

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/src/app/palvorenth "$@"
fi
exec ./build/src/cli/palvorenth-cli "${@:---help}"
