#!/usr/bin/env bash
# Unpacks Bullet's source, from Debian's source package of the same version
# as the installed libbullet-dev, under DIR (default build/deps) as
# DIR/bullet-VERSION with a link DIR/bullet, when it is not there yet. A
# deb-src entry for the configured mirrors is added when apt knows no source.
# As root it runs apt-get; otherwise it prints what to do and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=${1:-build/deps}
mkdir -p "$deps"
scripts/install-deps.sh dpkg-dev gzip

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
