#!/usr/bin/env bash
# Installs what is missing, builds a release and starts the app. Book files given on the
# command line are passed to it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build-release" Release -DQUORVEL_BUILD_TESTS=OFF
exec "$root/build-release/bin/quorvel" "$@"
