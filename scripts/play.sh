#!/usr/bin/env bash
# Starts the game in a window, or, without a display, a headless autopilot match.
set -euo pipefail
game=$1; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: playing a headless autopilot match instead (run '$game --help' for options)." >&2
    exec "$game" --headless --autopilot --seconds 100 "$@"
fi
exec "$game" "$@"
