#!/bin/sh
# Runs the command in a mount namespace of its own where one can be made, so a test may mount
# small file systems (a full disk, a read-only folder) that no other process sees.
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
    exec env QUORVEL_PRIVATE_MOUNTS=1 unshare -m --propagation private "$@"
fi
exec "$@"
