#!/usr/bin/env bash
# Installs what is missing, builds Zelmora and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target zelmora
exec ./build/release/app/zelmora "$@"
