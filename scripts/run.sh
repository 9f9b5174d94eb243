#!/usr/bin/env bash
# Installs what is needed, builds, and starts Brannoway (under a virtual display when none is set).
# The program starts in the caller's folder, so that relative paths on the command line name
# files there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && bash scripts/install-deps.sh && bash scripts/build.sh)
program="$root/build/bin/brannoway"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
exec "$program" "$@"
