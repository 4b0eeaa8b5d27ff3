#!/usr/bin/env bash
# Installs what the browser build and its test need, when missing:
#   * Debian's emscripten (and the packages the native build needs for its
#     headers: GLM, nlohmann-json, fmt, stb, the fonts);
#   * Bullet's source, from Debian's source package of the same version as
#     the native libbullet-dev (a deb-src entry for the configured mirror is
#     added when there is none), unpacked under build/web-deps/;
#   * with "test": Debian's chromium and playwright-core from npm (under
#     build/web-deps/node_modules).
# As root it runs apt-get; otherwise it prints the line to run and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=build/web-deps
mkdir -p "$deps"

extra=(emscripten dpkg-dev gzip)
[ "${1:-}" = test ] && extra+=(chromium)
scripts/install-deps.sh "${extra[@]}"

# Bullet's source, matching the native package.
scripts/install-bullet-source.sh "$deps"

if [ "${1:-}" = test ] && [ ! -f "$deps/node_modules/playwright-core/package.json" ]; then
    npm install --silent --no-audit --no-fund --prefix "$deps" playwright-core@1.66.1
fi
exit 0
