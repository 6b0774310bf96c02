# Sourced by shell/test: starts a private PostgreSQL destination for the tests (its own
# folder and port, so several runs can share the machine), exports its DSN and the ODBC
# settings, and stops it on exit.
CONVERTER_PG_DIR="$(mktemp -d /tmp/converter-pg.XXXXXX)"
converter_pg_stop() {
    bash shell/pg-destination stop "$CONVERTER_PG_DIR"
    rm -rf "$CONVERTER_PG_DIR"
}
cleanup_hooks+=(converter_pg_stop)
bash shell/pg-destination start "$CONVERTER_PG_DIR"
# shellcheck disable=SC1091
source "$CONVERTER_PG_DIR/env"
