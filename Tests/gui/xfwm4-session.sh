#!/usr/bin/env bash
# xfwm4 for the GUI tests. It reads its settings through xfconf, which needs a
# session bus: this one is private and lives as long as the manager. SIGTERM ends
# both. Arguments go to xfwm4.
set -u
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || exit 1
address=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS=$address NO_AT_BRIDGE=1
xfwm4 --sm-client-disable "$@" &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm"; kill "$bus_pid"; exit 0' TERM INT
wait "$wm"
kill "$bus_pid"
