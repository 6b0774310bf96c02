#!/usr/bin/env bash
# New clusters are copies of one kept template: a later start makes no cluster of its own,
# and gives a complete destination with nothing of an earlier one; --demo adds the demo's
# rows; a change of the destination model makes the template anew.
set -euo pipefail
repo="$1"
work="$(mktemp -d /tmp/pgdest-template.XXXXXX)"
chmod 755 "$work"  # the server may run as another user
dirs=()
cleanup() {
    local d
    for d in "${dirs[@]}"; do bash "$work/repo/shell/pg-destination" stop "$d" || true; done
    rm -rf "$work"
}
[ -n "${KEEP:-}" ] || trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A repository of its own, so the model can change without touching the real one.
mkdir -p "$work/repo/shell" "$work/repo/demo/destination" "$work/repo/Scripts"
cp "$repo/shell/pg-destination" "$work/repo/shell/"
cp "$repo/demo/destination/model.sql" "$repo/demo/destination/demo.sql" "$work/repo/demo/destination/"
cp -r "$repo/Scripts/postgres" "$work/repo/Scripts/"
export CONVERTER_PG_TEMPLATE="$work/template"
script="$work/repo/shell/pg-destination"

start() {  # start NAME [--demo]
    dirs+=("$work/$1")
    bash "$script" start "$work/$1" ${2:-} >/dev/null || fail "start $1"
}
query() {  # query NAME SQL
    /usr/lib/postgresql/15/bin/psql -X -qtA -v ON_ERROR_STOP=1 -h "$work/$1" \
        -p "$(cat "$work/$1/port")" -U postgres -d destination -c "$2"
}
templates() { find "$work/template" -mindepth 1 -maxdepth 1 | sort; }

# The tables of the model and a procedure of the server part, as the model file declares them.
model_tables="$(grep -ciE '^CREATE TABLE' "$work/repo/demo/destination/model.sql")"
complete() {  # complete NAME: the destination holds the whole model and the server part
    [ "$(query "$1" "SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tablename <> 'convert_table'")" \
        -ge "$model_tables" ] || fail "$1: tables of the model missing"
    [ "$(query "$1" "SELECT count(*) FROM pg_proc WHERE proname = 'os_getosgu'")" = 1 ] \
        || fail "$1: server part missing"
    [ "$(query "$1" "SELECT count(*) FROM pg_database WHERE datname IN ('tmpl_model', 'tmpl_full')")" = 2 ] \
        || fail "$1: template databases missing"
}

start first
[ "$(templates | wc -l)" = 1 ] || fail "no template kept after the first start"
kept="$(templates)"
kept_inode="$(stat -c %i "$kept/PG_VERSION")"
complete first
query first "CREATE TABLE earlier_run (x int); INSERT INTO person (link, fm) VALUES (7777001, 'Earlier')" >/dev/null

# A second start copies the kept template: no initdb, no new template.
start second --demo
[ "$(templates)" = "$kept" ] || fail "second start made another template"
[ "$(stat -c %i "$kept/PG_VERSION")" = "$kept_inode" ] || fail "second start made the template anew"
[ ! -e "$work/second/initdb.log" ] || fail "second start ran initdb"
complete second
[ -z "$(query second "SELECT 1 FROM pg_tables WHERE tablename = 'earlier_run'")" ] \
    || fail "second start holds a table of the earlier cluster"
[ "$(query second "SELECT count(*) FROM person WHERE link = 7777001")" = 0 ] \
    || fail "second start holds a row of the earlier cluster"
# The demo's rows: the employees the wizard demo's picker lists.
[ "$(query second "SELECT string_agg(e.tab, ',' ORDER BY e.tab) FROM empl e JOIN person p ON p.link = e.pers_link")" = "0001,0002" ] \
    || fail "--demo did not load the demo's employees"

# Without --demo the destination has no demo rows.
start third
[ "$(query third "SELECT count(*) FROM empl")" = 0 ] || fail "demo rows without --demo"

# A changed model makes the template anew (and drops the old one).
echo "CREATE TABLE template_probe (x int);" >>"$work/repo/demo/destination/model.sql"
start fourth
[ "$(templates | wc -l)" = 1 ] || fail "old template kept beside the new one"
[ "$(templates)" != "$kept" ] || fail "model change did not make the template anew"
[ "$(query fourth "SELECT count(*) FROM template_probe")" = 0 ] || fail "new template lacks the changed model"
echo "ok"
