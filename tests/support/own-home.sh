#!/usr/bin/env bash
# Runs a test command with a fresh home and XDG folders of its own under DIR, so that nothing the
# test or the programs it starts write reaches the user's home, and nothing carries over from an
# earlier run. Usage: own-home.sh DIR command [arguments...]
# DIR is emptied first, so it must be a folder directly in a build folder's test-homes (a build
# folder holds CMakeCache.txt); anything else is refused untouched.
set -euo pipefail
[[ $# -ge 2 && -n $1 ]] || { echo "usage: $0 DIR command [arguments...]" >&2; exit 2; }
dir=$(realpath -m -- "$1")
shift
homes=$(dirname -- "$dir")
name=$(basename -- "$dir")
if [[ $(basename -- "$homes") != test-homes || ! -f $(dirname -- "$homes")/CMakeCache.txt
      || (-e $dir && ! -d $dir) ]]; then
  echo "$0: refusing $dir: a test's home must be a folder in a build folder's test-homes" >&2
  exit 2
fi
rm -rf -- "$dir"
mkdir -p "$dir/home/.config" "$dir/home/.local/share" "$dir/home/.local/state" "$dir/home/.cache"
# The app listens on a socket in the runtime folder, whose path may not pass 107 bytes: a folder
# deep in the build folder can be too long for it, so the runtime folder is a short one of its own.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-run.XXXXXX")
trap 'rm -rf -- "$runtime"' EXIT
export HOME=$dir/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$runtime
"$@"
