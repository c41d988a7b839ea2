#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

build="$root/build-tests"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANTA_WERROR=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
# Instances made by the tests never reach the maker's update feed.
export VELMORANDI_UPDATES_URL="https://127.0.0.1:9/updates.json"
ctest --output-on-failure -j"$(nproc)" "$@"
