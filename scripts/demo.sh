#!/usr/bin/env bash
# Builds zempo and starts browsing the demo database that ships with the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zempo zempo-dump
# The last "/" splits the directory from the base name, so the facts window names the database DEMO.
exec ./build/zempo demo/DEMO "$@"
