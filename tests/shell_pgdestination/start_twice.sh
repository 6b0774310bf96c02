#!/usr/bin/env bash
# start, start again (reused, same port), stop, start (same folder, data kept).
set -euo pipefail
repo="$1"
script="$repo/shell/pg-destination"
dir="$(mktemp -d /tmp/pgdest-test.XXXXXX)"
trap 'bash "$script" stop "$dir"; rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
query() {
    /usr/lib/postgresql/15/bin/psql -X -qtA -h "$dir" -p "$(cat "$dir/port")" -U postgres \
        -d destination -c "$1"
}

first="$(bash "$script" start "$dir")" || fail "first start"
grep -q "CONVERTER_TEST_DSN=converter_dest" <<<"$first" || fail "first start prints no environment"
port="$(cat "$dir/port")"
query "CREATE TABLE start_twice_mark (x int)" || fail "destination not reachable"

second="$(bash "$script" start "$dir")" || fail "second start on a running cluster"
[ "$second" = "$(cat "$dir/env")" ] || fail "second start does not print the environment"
[ "$(cat "$dir/port")" = "$port" ] || fail "second start moved the running cluster"

bash "$script" stop "$dir" || fail "stop"
bash "$script" start "$dir" >/dev/null || fail "start after stop"
[ "$(query "SELECT count(*) FROM start_twice_mark")" = "0" ] || fail "restart lost the destination"
grep -q "Port=$(cat "$dir/port")" "$dir/odbc.ini" || fail "odbc.ini does not name the new port"
echo "ok"
