# Sourced by .ci/atspi-check and .ci/wayland-smoke: a throw-away copy of the program with a small
# catalog, a private D-Bus session with the accessibility bus on it, and the end of everything
# started here, however the check ends. The caller sets CHECK (its name) before sourcing.

WORK=$(mktemp -d)
PIDS=()

cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    # A process that ignores the polite signal for two seconds is ended hard.
    timeout 2 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "$CHECK: FAILED: $*" >&2
  for log in "$WORK"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log")" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}

# Runs "$@" until it succeeds, every fifth of a second, for at most $WAIT_SECONDS seconds.
WAIT_SECONDS=20
wait_until() {
  local tries=$((WAIT_SECONDS * 5))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.2
  done
}

# A portable copy of the program: its own folder holds the catalog and the settings. The splash
# is off, and the catalog has two programs and one game.
make_program_folder() {
  local bin=$1
  [ -x "$bin" ] || fail "no program at $bin (build it first: scripts/test.sh)"
  PROGRAM_DIR=$WORK/program
  mkdir -p "$PROGRAM_DIR"
  cp "$bin" "$PROGRAM_DIR/"
  cp "$(dirname "$bin")/Language.ini" "$PROGRAM_DIR/" 2>/dev/null || true
  printf '[Main]\r\nSplashScreen=0\r\n' >"$PROGRAM_DIR/Options.ini"
  local sql="" table
  for table in Games MobileGames MobilePhones OS Programs Tech WebSites Movie Other; do
    sql+="CREATE TABLE [$table] ([Name] TEXT COLLATE NOCASE CHECK (length([Name]) <= 50), [Ref] TEXT);"
  done
  sql+="INSERT INTO [Programs] VALUES ('Блокнот', 'Текст о блокноте'), ('Калькулятор', 'Текст о калькуляторе');"
  sql+="INSERT INTO [Games] VALUES ('Сапёр', 'Текст о сапёре');"
  sqlite3 "$PROGRAM_DIR/Kestrovan.dat" "$sql" || fail "cannot write the catalog"
  PROGRAM=$PROGRAM_DIR/$(basename "$bin")
}

# A private session bus, and the accessibility bus that a screen reader and the program meet on.
start_buses() {
  local out=$WORK/dbus.address
  dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=1 >"$out" ||
    fail "cannot start a D-Bus session"
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$out")
  PIDS+=("$(sed -n 2p "$out")")
  export DBUS_SESSION_BUS_ADDRESS
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/at-spi.log" 2>&1 &
  PIDS+=("$!")
  wait_until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
    fail "the accessibility bus did not come up"
}

# Starts the program with its accessibility always on; its output goes to program.log.
start_program() {
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$PROGRAM" >"$WORK/program.log" 2>&1 &
  PROGRAM_PID=$!
  PIDS+=("$PROGRAM_PID")
}

# Ends the program as a session ending does, and checks that it ended by itself with status 0.
end_program() {
  kill -TERM "$PROGRAM_PID"
  local status=0
  timeout 10 tail --pid="$PROGRAM_PID" -f /dev/null || fail "the program did not end within 10 seconds"
  wait "$PROGRAM_PID" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
