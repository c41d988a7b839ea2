#!/usr/bin/env bash
# Side-by-side cost of the audio path: an older build of the engine against this tree's, the
# benchmarks of both run in turns in one go so that the load of a shared machine hits both alike.
#
#   bench/compare.sh [-b REV] [-r ROUNDS] [-t SECONDS] [-j JOBS]
#
#   -b REV      the older build (default: main)
#   -r ROUNDS   turns of each side (default 7); the medians are compared
#   -t SECONDS  minimum time of each benchmark case a turn (default 0.5)
#   -j JOBS     build jobs (default 4)
#
# The older tree is exported (git archive, no worktree) into build-compare/base-src with this
# tree's dsp_bench.cpp and PluginBlockBench.cpp laid over it, so that both sides measure the same
# cases (the benchmarks fall back to the frame-by-frame calls where an engine lacks a block path).
# Builds go to build-compare/base and build-compare/new. Prints, per case, the median cost per
# stereo frame of each side and their ratio (new / base).
set -euo pipefail

base_rev=main
rounds=7
min_time=0.5
jobs=4
while getopts "b:r:t:j:" opt; do
  case $opt in
    b) base_rev=$OPTARG ;;
    r) rounds=$OPTARG ;;
    t) min_time=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build-compare
base_src=$work/base-src
base_commit=$(git -C "$root" rev-parse --verify "$base_rev^{commit}")
mkdir -p "$work"

# The older source, exported again only when the revision changed.
if [[ ! -f $base_src/.exported-from || $(cat "$base_src/.exported-from") != "$base_commit" ]]; then
  rm -rf "$base_src"
  mkdir -p "$base_src"
  git -C "$root" archive "$base_commit" | tar -x -C "$base_src"
  echo "$base_commit" > "$base_src/.exported-from"
fi
for f in bench/dsp_bench.cpp bench/PluginBlockBench.cpp; do
  cmp -s "$root/$f" "$base_src/$f" || cp "$root/$f" "$base_src/$f"
done

build() { # source folder, build folder
  if [[ ! -f $2/CMakeCache.txt ]]; then
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF > "$2.configure.log" 2>&1 \
      || { cat "$2.configure.log"; exit 1; }
  fi
  cmake --build "$2" -j "$jobs" --target dsp_bench plugin_bench > "$2.build.log" 2>&1 \
    || { tail -40 "$2.build.log"; exit 1; }
}
echo "building base ($base_rev, ${base_commit:0:7}) and new ($(git -C "$root" rev-parse --short HEAD) with the working tree)" >&2
build "$base_src" "$work/base"
build "$root" "$work/new"

results=$work/results
rm -rf "$results"
mkdir -p "$results"
run() { # side, round
  local bin=$work/$1/bench
  "$bin/dsp_bench" --benchmark_min_time="$min_time" --benchmark_format=json \
    --benchmark_filter='engineChain/(noise|silence)_ftz|tapeStages|tapeDelay|widthStages' \
    > "$results/$1-dsp-$2.json"
  "$bin/plugin_bench" --benchmark_min_time="$min_time" --benchmark_format=json \
    --benchmark_filter='defaults/' > "$results/$1-plugin-$2.json"
}
for ((i = 1; i <= rounds; i++)); do
  echo "round $i of $rounds" >&2
  # Alternate which side goes first, so neither always runs on the warmer (or busier) machine.
  if ((i % 2)); then run base "$i"; run new "$i"; else run new "$i"; run base "$i"; fi
done

python3 - "$results" <<'EOF'
import glob, json, os, re, statistics, sys

folder = sys.argv[1]
cost = {}  # (side, case) -> [ns per frame]
for path in sorted(glob.glob(os.path.join(folder, '*.json'))):
    side = os.path.basename(path).split('-')[0]
    with open(path) as f:
        for b in json.load(f)['benchmarks']:
            name = re.sub(r'/min_time:[0-9.]+', '', b['name'])
            cost.setdefault((side, name), []).append(b['per_frame'] * 1e9)

cases = sorted({c for (_, c) in cost}, key=lambda c: (not c.startswith(('engineChain', 'defaults')), c))
print(f"{'case':28} {'base ns/frame':>14} {'new ns/frame':>13} {'new/base':>9}")
for c in cases:
    if ('base', c) not in cost or ('new', c) not in cost:
        continue
    b = statistics.median(cost[('base', c)])
    n = statistics.median(cost[('new', c)])
    print(f"{c:28} {b:14.1f} {n:13.1f} {n / b:9.3f}")
EOF
