#!/usr/bin/env bash
# Builds the Release bundle, installs it into ~/.vst3 and shows that it loads.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF -DORVANTA_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

bundle="$build/Orvanta-delay.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Orvanta-delay.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Orvanta-delay.vst3"

# Load the installed copy through the VST 3 interfaces and list what a host sees.
if [ -x "$build/tools/vst3host/vst3host" ]; then
  "$build/tools/vst3host/vst3host" info "$HOME/.vst3/Orvanta-delay.vst3"
fi
