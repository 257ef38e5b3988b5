#!/usr/bin/env bash
# Builds zempo and zempo-dump (no tests, so nothing beyond the compiler, CMake and ncurses is
# needed) and starts browsing the demo database that ships with the project. Afterwards
# `cmake --install build-demo` installs both programs and their manual pages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --browser
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target zempo zempo-dump
# The last "/" splits the directory from the base name, so the facts window names the database DEMO.
exec ./build-demo/zempo demo/DEMO "$@"
