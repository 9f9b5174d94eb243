#!/usr/bin/env bash
# Installs what is needed, builds, and starts Brannoway (under a virtual display when none is set).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" build/apps/brannoway/brannoway "$@"
fi
exec build/apps/brannoway/brannoway "$@"
