#!/usr/bin/env python3
"""Times palvorenth-cli against the tools a DBA would use instead, on the same workloads, in turns.

Workloads (the source is built once per workload, each run copies it into an empty target):
  pg8       PostgreSQL, 8 tables x 500,000 rows, an index and a foreign key each
  pg4m      PostgreSQL, one table of 4,000,000 rows
  maria8    MariaDB, 8 tables x 500,000 rows, an index and a foreign key each
  pgempty   PostgreSQL, 1,000 empty tables with a primary key, a foreign key and an index each

Peers, each only when installed: pg_dump | psql, pg_dump -Fc | pg_restore, pgcopydb clone (1 and 4 jobs),
mariadb-dump | mariadb, mydumper + myloader (4 threads). Our side runs palvorenth-cli with --jobs N when the
binary accepts it, as it is otherwise. Prints each run, then per tool the median seconds, the ratio to ours
and the peak resident memory (of the whole pipe for the peers).

  source /tmp/palvorenth-test-servers/env.sh
  python3 bench/peer_bench.py pg8 5                  # five runs in turn
  python3 bench/peer_bench.py maria8 3 --jobs 4
  python3 bench/peer_bench.py pg4m 3 --rows 1000000  # another size

It works in the schema pb_src of the database pb_source (MariaDB: the database pb_src) and the database
pb_target, which it drops and recreates, and drops at the end.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = "pb_src"
TARGET_DB = "pb_target"
SOURCE_DB = "pb_source"  # PostgreSQL: a database of its own, so the peers copy it whole


def env(name):
    value = os.environ.get(name)
    if not value:
        sys.exit(f"peer_bench: {name} is not set; source the test servers' env.sh first")
    return value


class Server:
    def __init__(self, pg):
        p = "PALVORENTH_PG_" if pg else "PALVORENTH_MARIADB_"
        self.pg = pg
        self.host, self.port = env(p + "HOST"), env(p + "PORT")
        self.user, self.password, self.database = env(p + "USER"), env(p + "PASSWORD"), env(p + "DATABASE")
        self.env = dict(os.environ, PGPASSWORD=self.password, MYSQL_PWD=self.password,
                        PALVORENTH_SOURCE_PASSWORD=self.password, PALVORENTH_TARGET_PASSWORD=self.password)

    def uri(self, database):
        return f"postgresql://{self.user}@{self.host}:{self.port}/{database}?sslmode=disable"

    def sql(self, text, database=None):
        if self.pg:
            cmd = ["psql", "-q", "-v", "ON_ERROR_STOP=1", "-X", "-h", self.host, "-p", self.port, "-U", self.user,
                   "-d", database or self.database]
        else:
            cmd = ["mariadb", "-h", self.host, "-P", self.port, "-u", self.user, "--skip-ssl"]
            if database:
                cmd.append(database)
        subprocess.run(cmd, input=text, text=True, env=self.env, check=True, stdout=subprocess.DEVNULL)

    def client(self, database):
        if self.pg:
            return f"psql -q -X -v ON_ERROR_STOP=1 -h {self.host} -p {self.port} -U {self.user} -d {database}"
        return f"mariadb -h {self.host} -P {self.port} -u {self.user} --skip-ssl {database}"


def build_source(server, workload, rows):
    if server.pg:
        server.sql(f"DROP DATABASE IF EXISTS {SOURCE_DB} WITH (FORCE);")
        server.sql(f"CREATE DATABASE {SOURCE_DB};")
    if workload == "pgempty":
        statements = [f"DROP SCHEMA IF EXISTS {SRC} CASCADE;", f"CREATE SCHEMA {SRC};"]
        statements.append(f"CREATE TABLE {SRC}.t0000 (id INT PRIMARY KEY, ref INT, a TEXT, b INT, c DATE);")
        for i in range(1, 1000):
            statements.append(
                f"CREATE TABLE {SRC}.t{i:04d} (id INT PRIMARY KEY, ref INT REFERENCES {SRC}.t{i - 1:04d} (id), "
                f"a TEXT, b INT, c DATE); CREATE INDEX t{i:04d}_b ON {SRC}.t{i:04d} (b);")
        server.sql("\n".join(statements), SOURCE_DB)
        return
    tables = 1 if workload == "pg4m" else 8
    if server.pg:
        statements = [f"DROP SCHEMA IF EXISTS {SRC} CASCADE;", f"CREATE SCHEMA {SRC};",
                      f"CREATE TABLE {SRC}.parent (id INT PRIMARY KEY, name TEXT NOT NULL);",
                      f"INSERT INTO {SRC}.parent SELECT i, 'parent ' || i FROM generate_series(1, 1000) i;"]
        for t in range(1, tables + 1):
            statements.append(
                f"CREATE TABLE {SRC}.t{t} (id BIGINT PRIMARY KEY, parent_id INT NOT NULL REFERENCES {SRC}.parent (id), "
                f"qty INT NOT NULL, price NUMERIC(12,2), label VARCHAR(60), created TIMESTAMP, flag BOOLEAN);")
            statements.append(
                f"INSERT INTO {SRC}.t{t} SELECT i, 1 + i % 1000, i % 97, (i % 100000) / 7.0, 'label ' || i, "
                f"TIMESTAMP '2024-01-01' + i * INTERVAL '1 second', i % 2 = 0 FROM generate_series(1, {rows}) i;")
            statements.append(f"CREATE INDEX t{t}_label ON {SRC}.t{t} (label);")
        statements.append(f"ANALYZE;")
        server.sql("\n".join(statements), SOURCE_DB)
    else:
        statements = [f"DROP DATABASE IF EXISTS {SRC};", f"CREATE DATABASE {SRC} CHARACTER SET utf8mb4;", f"USE {SRC};",
                      "CREATE TABLE parent (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL) ENGINE=InnoDB;",
                      "INSERT INTO parent SELECT seq, CONCAT('parent ', seq) FROM seq_1_to_1000;"]
        for t in range(1, tables + 1):
            statements.append(
                f"CREATE TABLE t{t} (id BIGINT PRIMARY KEY, parent_id INT NOT NULL, qty INT NOT NULL, "
                f"price DECIMAL(12,2), label VARCHAR(60), created DATETIME, flag BOOLEAN, KEY t{t}_label (label), "
                f"CONSTRAINT t{t}_parent FOREIGN KEY (parent_id) REFERENCES parent (id)) ENGINE=InnoDB;")
            statements.append(
                f"INSERT INTO t{t} SELECT seq, 1 + seq % 1000, seq % 97, (seq % 100000) / 7.0, CONCAT('label ', seq), "
                f"TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND, seq % 2 = 0 FROM seq_1_to_{rows};")
        server.sql("\n".join(statements))


def empty_target(server, with_schema):
    if server.pg:
        server.sql(f"DROP DATABASE IF EXISTS {TARGET_DB} WITH (FORCE);")
        server.sql(f"CREATE DATABASE {TARGET_DB};")
        if with_schema:
            server.sql(f"CREATE SCHEMA {SRC};", TARGET_DB)
    else:
        server.sql(f"DROP DATABASE IF EXISTS {TARGET_DB}; CREATE DATABASE {TARGET_DB} CHARACTER SET utf8mb4;")


def cli_binary():
    for candidate in (os.path.join(HERE, "..", "build", "src", "cli", "palvorenth-cli"), shutil.which("palvorenth-cli")):
        if candidate and os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    sys.exit("peer_bench: build palvorenth-cli first (cmake --build build --target palvorenth-cli)")


def table_names(workload):
    if workload == "pgempty":
        return [f"t{i:04d}" for i in range(1000)]
    return ["parent"] + [f"t{t}" for t in range(1, (1 if workload == "pg4m" else 8) + 1)]


def our_profile(server, workload, cli, folder):
    profile = os.path.join(folder, "bench.quorel")
    engine = "postgresql" if server.pg else "mysql"
    target_database = TARGET_DB
    source_database = SOURCE_DB if server.pg else SRC
    subprocess.run([cli, "init", "--engine", engine, "--source-host", server.host, "--source-port", server.port,
                    "--source-database", source_database, "--source-schema", SRC, "--source-user", server.user,
                    "--target-database", target_database, "--target-schema", SRC if server.pg else TARGET_DB,
                    "--source-tls", "off", "--target-tls", "off", "--tables", ",".join(table_names(workload)), "--force",
                    profile], env=server.env, check=True, stdout=subprocess.DEVNULL)
    return profile


def accepts_jobs(cli):
    out = subprocess.run([cli, "run", "--help"], capture_output=True, text=True).stdout
    return "--jobs" in out


def tools(server, workload, cli, profile, jobs, folder):
    """(name, shell command, whether our target schema must exist first) for every installed tool."""
    job_option = f" --jobs {jobs}" if jobs and accepts_jobs(cli) else ""
    result = [(f"palvorenth{' ' + str(jobs) + ' jobs' if job_option else ''}",
               f"{cli} run --on-error ignore{job_option} {profile}", True)]
    dump_dir = os.path.join(folder, "dump")
    if server.pg:
        src_uri, tgt_uri = server.uri(SOURCE_DB), server.uri(TARGET_DB)
        conn = f"-h {server.host} -p {server.port} -U {server.user}"
        schema_only = " -s" if workload == "pgempty" else ""
        result.append(("pg_dump | psql", f"pg_dump {conn}{schema_only} -n {SRC} -d {SOURCE_DB} | "
                                         f"{server.client(TARGET_DB)} >/dev/null", False))
        result.append(("pg_dump | pg_restore", f"pg_dump {conn}{schema_only} -Fc -n {SRC} -d {SOURCE_DB} | "
                                               f"pg_restore {conn} -d {TARGET_DB}", False))
        if shutil.which("pgcopydb"):
            for n in (1, 4):
                work = os.path.join(folder, f"pgcopydb{n}")
                result.append((f"pgcopydb {n} jobs",
                               f"rm -rf {work} && pgcopydb clone --source '{src_uri}' --target '{tgt_uri}' "
                               f"--dir {work} --no-owner --no-acl --skip-extensions "
                               f"--table-jobs {n} --index-jobs {n} >/dev/null 2>&1", False))
    else:
        conn = f"-h {server.host} -P {server.port} -u {server.user} --skip-ssl"
        result.append(("mariadb-dump | mariadb",
                       f"mariadb-dump {conn} --single-transaction {SRC} | {server.client(TARGET_DB)}", False))
        if shutil.which("mydumper") and shutil.which("myloader"):
            plain = f"-h {server.host} -P {server.port} -u {server.user} -p \"$MYSQL_PWD\""
            result.append(("mydumper+myloader 4 threads",
                           f"rm -rf {dump_dir} && mydumper {plain} -B {SRC} -t 4 -o {dump_dir} && "
                           f"myloader {plain} -d {dump_dir} -B {TARGET_DB} -t 4 -o", False))
    return result


def target_rows(server, workload):
    """Rows in the target's copies of the source tables, or -1 when one of them is missing."""
    prefix = f"{SRC}." if server.pg else ""
    query = "SELECT " + " + ".join(f"(SELECT count(*) FROM {prefix}{name})" for name in table_names(workload))
    if server.pg:
        cmd = ["psql", "-X", "-At", "-h", server.host, "-p", server.port, "-U", server.user, "-d", TARGET_DB]
    else:
        cmd = ["mariadb", "-h", server.host, "-P", server.port, "-u", server.user, "--skip-ssl", "-N", "-B", TARGET_DB]
    done = subprocess.run(cmd, input=query + ";", env=server.env, capture_output=True, text=True)
    return int(done.stdout.strip()) if done.returncode == 0 and done.stdout.strip() else -1


def timed(command, environment):
    """Seconds and peak resident MB of one shell command (GNU time: the largest process of the pipe)."""
    stats = tempfile.NamedTemporaryFile(delete=False)
    stats.close()
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats.name, "bash", "-o", "pipefail", "-c", command],
                          env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          start_new_session=True)  # pgcopydb ends its whole process group when it fails
    seconds = time.monotonic() - start
    with open(stats.name) as f:
        lines = [line for line in f.read().split() if line.isdigit()]
    os.unlink(stats.name)
    if done.returncode not in (0,):
        print(f"    failed ({done.returncode}): {done.stderr.strip()[-300:]}", flush=True)
    return seconds, (int(lines[-1]) / 1024 if lines else -1), done.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("workload", choices=["pg8", "pg4m", "maria8", "pgempty"])
    parser.add_argument("runs", type=int, nargs="?", default=3)
    parser.add_argument("--jobs", type=int, default=4, help="workers for our side, when the CLI takes --jobs")
    parser.add_argument("--rows", type=int, help="rows per table (default 500,000; pg4m 4,000,000)")
    parser.add_argument("--only", action="append", help="run only the tools whose name contains this (repeatable)")
    args = parser.parse_args()
    server = Server(args.workload != "maria8")
    rows = args.rows or (4000000 if args.workload == "pg4m" else 500000)
    cli = cli_binary()
    folder = tempfile.mkdtemp(prefix="peer_bench_")
    size = "no rows" if args.workload == "pgempty" else f"{rows} rows per table"
    print(f"building the source of {args.workload} ({size}) ...", flush=True)
    build_source(server, args.workload, rows)
    profile = our_profile(server, args.workload, cli, folder)
    expected = 0 if args.workload == "pgempty" else 1000 + rows * (len(table_names(args.workload)) - 1)
    candidates = tools(server, args.workload, cli, profile, args.jobs, folder)
    if args.only:
        candidates = candidates[:1] + [c for c in candidates[1:] if any(o in c[0] for o in args.only)]
    seconds = {name: [] for name, _, _ in candidates}
    memory = {name: [] for name, _, _ in candidates}
    for run in range(args.runs):
        # Each run starts with another tool, so no tool always gets the warm (or the cold) slot.
        order = candidates[run % len(candidates):] + candidates[:run % len(candidates)]
        for name, command, needs_schema in order:
            empty_target(server, needs_schema)
            s, mb, ok = timed(command, server.env)
            copied = target_rows(server, args.workload)
            ok = ok and copied == expected
            print(f"run {run + 1}  {name:<28} {s:8.2f} s  {mb:8.1f} MB  {copied} rows{'' if ok else '  FAILED'}",
                  flush=True)
            if ok:
                seconds[name].append(s)
                memory[name].append(mb)
    ours = candidates[0][0]
    base = statistics.median(seconds[ours]) if seconds[ours] else float("nan")
    print(f"\n{args.workload}, {size}, medians of {args.runs} runs in turn:")
    print(f"{'tool':<28} {'seconds':>9} {'ours/tool':>10} {'peak MB':>9}")
    for name, _, _ in candidates:
        if not seconds[name]:
            print(f"{name:<28} {'failed':>9}")
            continue
        m = statistics.median(seconds[name])
        print(f"{name:<28} {m:9.2f} {base / m:10.2f} {max(memory[name]):9.1f}")
    if server.pg:
        server.sql(f"DROP DATABASE IF EXISTS {TARGET_DB} WITH (FORCE);")
        server.sql(f"DROP DATABASE IF EXISTS {SOURCE_DB} WITH (FORCE);")
    else:
        server.sql(f"DROP DATABASE IF EXISTS {TARGET_DB}; DROP DATABASE IF EXISTS {SRC};")
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
