#!/usr/bin/env bash
# A private PulseAudio daemon with a null sink for the tests that play audio, so they never reach
# the user's sound server. Usage: sound_server.sh start|stop DIR (DIR holds its socket, pid, log).
# pulseaudio is in scripts/packages.txt: without it the start fails, and so do the tests that need it.
set -u
command=${1:-}
dir=${2:-}
[[ -n $dir ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

case $command in
start)
  command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
  mkdir -p "$dir" && chmod 700 "$dir"
  if [[ -f $dir/server.pid ]] && kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then exit 0; fi
  rm -f "$dir/native"
  HOME=$dir PULSE_RUNTIME_PATH=$dir setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disable-shm=yes --load="module-null-sink sink_name=null" \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    </dev/null >"$dir/log" 2>&1 &
  echo $! >"$dir/server.pid"
  for _ in $(seq 100); do
    [[ -S $dir/native ]] && exit 0
    sleep 0.1
  done
  echo "the sound server did not start:" >&2
  cat "$dir/log" >&2
  exit 1
  ;;
stop)
  if [[ -f $dir/server.pid ]]; then
    kill "$(cat "$dir/server.pid")" 2>/dev/null
    rm -f "$dir/server.pid"
  fi
  exit 0
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
