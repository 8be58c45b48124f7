#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, which is stopped afterwards by its
# own process id. The server picks a free display itself and names it once it accepts
# connections (-displayfd), so two runs at once never share one.
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 command [arguments...]" >&2; exit 2; }

named=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$named"' EXIT

display=
for _ in $(seq 100); do
  display=$(tr -dc '0-9' <"$named")
  [[ -n $display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -n $display ]] || { echo "Xvfb did not start in time" >&2; exit 1; }

DISPLAY=":$display" "$@"
