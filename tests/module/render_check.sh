#!/usr/bin/env bash
# Renders a short stereo sine through the bundle with the command-line host and
# checks that every frame comes back. Skips (77) without sox.
set -euo pipefail
host=$1 bundle=$2 out=$3
command -v sox >/dev/null || { echo "SKIP: sox not installed"; exit 77; }
mkdir -p "$out"
sox -n -r 48000 -c 2 -b 16 "$out/in.wav" synth 0.25 sine 440 vol 0.5
"$host" render "$bundle" "$out/in.wav" "$out/out.wav" 1=0.5 65536=0
[ "$(soxi -s "$out/in.wav")" = "$(soxi -s "$out/out.wav")" ] || { echo "frame count differs"; exit 1; }
[ "$(soxi -c "$out/out.wav")" = 2 ] || { echo "output is not stereo"; exit 1; }
