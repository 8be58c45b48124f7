#!/usr/bin/env bash
# Configures and builds into the given folder with the given build type.
#   scripts/build.sh BUILD_DIR BUILD_TYPE [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1 type=$2
shift 2
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir"
