#!/usr/bin/env bash
# Makes sure unixODBC knows the PostgreSQL and MariaDB ODBC drivers under stable names,
# so that tests can reach both test servers through ODBC as well.
set -euo pipefail

find_lib() {
    local name
    for name in "$@"; do
        local hit
        hit=$(find /usr/lib -name "$name" -print -quit 2>/dev/null || true)
        [ -n "$hit" ] && { echo "$hit"; return 0; }
    done
    return 1
}

register() {
    local driver=$1 lib=$2
    if odbcinst -q -d -n "$driver" >/dev/null 2>&1; then
        return 0
    fi
    printf '[%s]\nDescription=%s\nDriver=%s\n' "$driver" "$driver" "$lib" > "/tmp/palvorenth-odbc-$$.ini"
    odbcinst -i -d -f "/tmp/palvorenth-odbc-$$.ini" >/dev/null
    rm -f "/tmp/palvorenth-odbc-$$.ini"
    echo "register-odbc-drivers: registered $driver -> $lib"
}

pg_lib=$(find_lib psqlodbcw.so psqlodbca.so) || { echo "PostgreSQL ODBC driver not found" >&2; exit 1; }
maria_lib=$(find_lib libmaodbc.so) || { echo "MariaDB ODBC driver not found" >&2; exit 1; }
register "PostgreSQL Unicode" "$pg_lib"
register "MariaDB Unicode" "$maria_lib"
