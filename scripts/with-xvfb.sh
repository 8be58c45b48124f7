#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, which is stopped afterwards by its
# own process id. The server picks a free display itself and names it once it accepts
# connections (-displayfd), so two runs at once never share one. A server that ends without
# naming its display (another took the number it chose at the same moment) is started again, up
# to three times; a loaded machine may take long to start one.
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 command [arguments...]" >&2; exit 2; }

named=$(mktemp)
xvfb_pid=
stop_server() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
trap 'stop_server; rm -f "$named"' EXIT

display=
for attempt in 1 2 3; do
  : >"$named"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 600); do
    display=$(tr -dc '0-9' <"$named")
    [[ -n $display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $display ]] && break
  stop_server
  echo "$0: Xvfb named no display (attempt $attempt of 3)" >&2
done
[[ -n $display ]] || { echo "Xvfb did not start" >&2; exit 1; }

DISPLAY=":$display" "$@"
