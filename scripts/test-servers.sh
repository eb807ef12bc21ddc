#!/usr/bin/env bash
# Throwaway PostgreSQL 15 and MariaDB 10.11 servers for the tests, on free loopback ports in a temporary folder.
#
#   scripts/test-servers.sh start   starts both, prints "export NAME=value" lines for the tests and
#                                   writes them to $PALVORENTH_TEST_STATE/env.sh as well
#   scripts/test-servers.sh stop    stops both and removes the folder
#
# The state folder defaults to /tmp/palvorenth-test-servers. Accounts get a fresh random password per start.
# Both servers speak TLS with a certificate from a throwaway certificate authority made per start (openssl);
# the certificate names localhost only, so verifying it by that name passes and by 127.0.0.1 fails.
# PostgreSQL refuses to run as root, so both servers run as the unprivileged user palvorenth-test.
set -euo pipefail

STATE=${PALVORENTH_TEST_STATE:-/tmp/palvorenth-test-servers}
RUN_USER=palvorenth-test
PG_BIN=${PALVORENTH_PG_BIN:-/usr/lib/postgresql/15/bin}
DB_USER=palvorenth
DB_NAME=palvorenth_test

log() { echo "test-servers: $*" >&2; }
die() { log "$*"; exit 1; }

as_user() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u "$RUN_USER" -- "$@"
    else
        "$@"
    fi
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

ensure_user() {
    [ "$(id -u)" = 0 ] || return 0
    id "$RUN_USER" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$RUN_USER"
}

wait_for() {
    local what=$1 tries=$2
    shift 2
    for _ in $(seq "$tries"); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.5
    done
    die "$what did not come up; see the logs in $STATE"
}

# A certificate authority and one server certificate for the name localhost, valid for a day.
make_certificates() {
    local dir=$STATE/tls
    mkdir -p "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Palvorenth test CA" \
        -keyout "$dir/ca.key" -out "$dir/ca.crt" >"$STATE/tls.log" 2>&1 || die "openssl could not make the CA; see $STATE/tls.log"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$dir/server.key" -out "$dir/server.csr" \
        >>"$STATE/tls.log" 2>&1 || die "openssl could not make the server key; see $STATE/tls.log"
    printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
        -extfile "$dir/server.ext" -out "$dir/server.crt" >>"$STATE/tls.log" 2>&1 \
        || die "openssl could not sign the server certificate; see $STATE/tls.log"
    rm -f "$dir/ca.key" "$dir/server.csr" "$dir/server.ext"
    chmod 644 "$dir/ca.crt" "$dir/server.crt"
    chmod 600 "$dir/server.key"
    chown -R "$RUN_USER" "$dir" 2>/dev/null || true
}

start_postgres() {
    local dir=$STATE/pg port=$1 password=$2
    mkdir -p "$dir"
    printf '%s\n' "$password" > "$STATE/pg.pw"
    chown -R "$RUN_USER" "$dir" "$STATE/pg.pw" 2>/dev/null || true
    as_user "$PG_BIN/initdb" -D "$dir/data" -U "$DB_USER" --pwfile="$STATE/pg.pw" --auth=scram-sha-256 \
        --encoding=UTF8 --locale=C.UTF-8 >"$STATE/pg-initdb.log" 2>&1 || die "initdb failed; see $STATE/pg-initdb.log"
    rm -f "$STATE/pg.pw"
    as_user "$PG_BIN/pg_ctl" -D "$dir/data" -l "$STATE/pg.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c ssl=on -c ssl_cert_file=$STATE/tls/server.crt -c ssl_key_file=$STATE/tls/server.key -c ssl_ca_file=$STATE/tls/ca.crt" \
        start >/dev/null || die "PostgreSQL did not start; see $STATE/pg.log"
    PGPASSWORD=$password wait_for PostgreSQL 60 psql -h 127.0.0.1 -p "$port" -U "$DB_USER" -d postgres -c 'select 1'
    PGPASSWORD=$password psql -q -h 127.0.0.1 -p "$port" -U "$DB_USER" -d postgres -c "CREATE DATABASE $DB_NAME" >/dev/null
}

start_mariadb() {
    local dir=$STATE/mariadb port=$1 password=$2
    mkdir -p "$dir/data"
    chown -R "$RUN_USER" "$dir" 2>/dev/null || true
    as_user mariadb-install-db --no-defaults --datadir="$dir/data" --user="$RUN_USER" --auth-root-authentication-method=socket \
        --skip-test-db >"$STATE/mariadb-install.log" 2>&1 || die "mariadb-install-db failed; see $STATE/mariadb-install.log"
    as_user mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" --port="$port" \
        --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" --log-error="$STATE/mariadb.log" \
        --innodb-flush-log-at-trx-commit=0 --innodb-buffer-pool-size=256M --max-allowed-packet=256M \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci --max-connections=300 \
        --ssl-cert="$STATE/tls/server.crt" --ssl-key="$STATE/tls/server.key" --ssl-ca="$STATE/tls/ca.crt" \
        >>"$STATE/mariadb.log" 2>&1 &
    wait_for MariaDB 120 as_user mariadb --no-defaults -S "$dir/mysqld.sock" -u "$RUN_USER" -e 'select 1'
    as_user mariadb --no-defaults -S "$dir/mysqld.sock" -u "$RUN_USER" <<SQL
CREATE USER '$DB_USER'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER '$DB_USER'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$DB_USER'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$DB_USER'@'localhost' WITH GRANT OPTION;
CREATE DATABASE $DB_NAME CHARACTER SET utf8mb4;
SQL
}

start() {
    [ -e "$STATE/env.sh" ] && { log "already running (state in $STATE); stop first"; cat "$STATE/env.sh"; return 0; }
    ensure_user
    mkdir -p "$STATE"
    chmod 755 "$STATE"
    chown "$RUN_USER" "$STATE" 2>/dev/null || true
    local pg_port maria_port pg_password maria_password
    pg_port=$(free_port)
    maria_port=$(free_port)
    pg_password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    maria_password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    make_certificates
    start_postgres "$pg_port" "$pg_password"
    log "PostgreSQL running on 127.0.0.1:$pg_port"
    start_mariadb "$maria_port" "$maria_password"
    log "MariaDB running on 127.0.0.1:$maria_port"
    umask 077
    cat > "$STATE/env.sh" <<ENV
export PALVORENTH_PG_HOST=127.0.0.1
export PALVORENTH_PG_PORT=$pg_port
export PALVORENTH_PG_USER=$DB_USER
export PALVORENTH_PG_PASSWORD=$pg_password
export PALVORENTH_PG_DATABASE=$DB_NAME
export PALVORENTH_PG_ODBC_DRIVER="PostgreSQL Unicode"
export PALVORENTH_MARIADB_HOST=127.0.0.1
export PALVORENTH_MARIADB_PORT=$maria_port
export PALVORENTH_MARIADB_USER=$DB_USER
export PALVORENTH_MARIADB_PASSWORD=$maria_password
export PALVORENTH_MARIADB_DATABASE=$DB_NAME
export PALVORENTH_MARIADB_ODBC_DRIVER="MariaDB Unicode"
export PALVORENTH_TEST_TLS_CA=$STATE/tls/ca.crt
export PALVORENTH_TEST_TLS_SERVER_NAME=localhost
ENV
    cat "$STATE/env.sh"
}

stop() {
    if [ -d "$STATE/pg/data" ]; then
        as_user "$PG_BIN/pg_ctl" -D "$STATE/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    if [ -f "$STATE/mariadb/mysqld.pid" ]; then
        local pid
        pid=$(cat "$STATE/mariadb/mysqld.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$STATE"
    log "stopped"
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
