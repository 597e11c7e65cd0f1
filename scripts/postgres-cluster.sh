#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server's tests and benchmark:
#   postgres-cluster.sh start DIR [--durable]   new cluster in DIR, serving on a Unix socket in DIR
#   postgres-cluster.sh restart DIR             restarts it (a fast shutdown, as an operator's)
#   postgres-cluster.sh stop DIR                stops it and removes DIR
# It listens on no TCP port; clients connect with
#   postgresql:///postgres?host=DIR&user=postgres
# Started by root, the cluster runs as the postgres user (initdb refuses root).
# Without --durable it skips fsync: the tests kill server processes, never the
# database, so what a commit acknowledged is still there.
set -euo pipefail
action=${1:-}
dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || { echo "usage: $0 start|restart|stop DIR [--durable]" >&2; exit 2; }

bindir=$(pg_config --bindir 2>/dev/null || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
[ -x "$bindir/initdb" ] || { echo "postgres-cluster: no initdb found (install the postgresql package)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null || \
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null || true
  fi
}

case $action in
  start)
    stop_cluster  # one left behind by a run that was cut short
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" -ne 0 ] || chown postgres:postgres "$dir"
    sync_option="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [ "${3:-}" != "--durable" ] || sync_option=""
    as_owner "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
      -o "-k $dir -c listen_addresses='' -c max_connections=300 $sync_option" start >/dev/null || {
      cat "$dir/server.log" >&2
      exit 1
    }
    echo "postgres-cluster: running in $dir (postgresql:///postgres?host=$dir&user=postgres)"
    ;;
  restart)
    # Every open connection is cut; the options of the start are kept.
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 120 restart >/dev/null || {
      cat "$dir/server.log" >&2
      exit 1
    }
    ;;
  stop)
    stop_cluster
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|restart|stop DIR [--durable]" >&2
    exit 2
    ;;
esac
