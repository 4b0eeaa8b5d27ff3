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
version=$(dpkg-query -W -f='${source:Version}' libbullet-dev)
if [ ! -f "$deps/bullet-$version/.unpacked" ]; then
    if ! apt-cache showsrc bullet 2>/dev/null | grep -q "^Version: $version\$"; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "Bullet's source package is not known to apt. As root, add a deb-src entry and run apt-get update." >&2
            exit 1
        fi
        # The same mirrors and suites as the binary packages, for sources.
        src=/etc/apt/sources.list.d/turfstack-src.sources
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed -e 's/^Types: .*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src"
        else
            grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"${src%.sources}.list"
        fi
        apt-get update -qq
    fi
    rm -rf "$deps/src" && mkdir -p "$deps/src"
    (cd "$deps/src" && apt-get source --download-only -qq "bullet=$version" && dpkg-source -x --no-check bullet_*.dsc bullet)
    rm -rf "$deps/bullet-$version"
    mv "$deps/src/bullet" "$deps/bullet-$version"
    rm -rf "$deps/src"
    touch "$deps/bullet-$version/.unpacked"
fi
ln -sfn "bullet-$version" "$deps/bullet"

if [ "${1:-}" = test ] && [ ! -f "$deps/node_modules/playwright-core/package.json" ]; then
    npm install --silent --no-audit --no-fund --prefix "$deps" playwright-core@1.66.1
fi
exit 0
