#!/usr/bin/env bash
# Side-by-side cost of the audio path: an older build of the engine against this tree's, the
# benchmarks of both run in turns in one go so that the load of a shared machine hits both alike.
#
#   bench/compare.sh [-b REV] [-r ROUNDS] [-t SECONDS] [-j JOBS] [-n]
#
#   -b REV      the older build (default: main)
#   -r ROUNDS   turns of each side (default 7)
#   -t SECONDS  minimum time of each benchmark case a turn (default 0.5)
#   -j JOBS     build jobs (default 4)
#   -n          no callgrind count
#
# The older tree is exported (git archive, no worktree) into build-compare/base-src with this
# tree's bench/ folder laid over it, so that both sides measure the same cases (the benchmarks fall
# back to the frame-by-frame calls where an engine lacks a block path). Builds go to
# build-compare/base and build-compare/new. Prints:
#   - per benchmark case, the median and the fastest turn's cost per stereo frame of each side,
#     and their ratios (new / base); cases marked "baseline build" run the new side's engine in
#     its baseline build (no AVX2) against the same base case;
#   - the instructions per frame of the plug-in's audio routine on plugin_render's signals,
#     counted by callgrind (steady where timings are not), for the new side in the build this
#     processor chooses and in the baseline build;
#   - the largest difference between the two sides' renders of those signals.
set -euo pipefail

base_rev=main
rounds=7
min_time=0.5
jobs=4
count=1
while getopts "b:r:t:j:n" opt; do
  case $opt in
    b) base_rev=$OPTARG ;;
    r) rounds=$OPTARG ;;
    t) min_time=$OPTARG ;;
    j) jobs=$OPTARG ;;
    n) count=0 ;;
    *) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 2 ;;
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
for f in "$root"/bench/*; do
  cmp -s "$f" "$base_src/bench/${f##*/}" || cp "$f" "$base_src/bench/"
done

build() { # source folder, build folder
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF > "$2.configure.log" 2>&1 \
    || { cat "$2.configure.log"; exit 1; }
  cmake --build "$2" -j "$jobs" --target dsp_bench plugin_bench plugin_render > "$2.build.log" 2>&1 \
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

render_seconds=2
count_seconds=1
"$work/base/bench/plugin_render" "$render_seconds" > "$results/base.render"
"$work/new/bench/plugin_render" "$render_seconds" > "$results/new.render"
"$work/new/bench/plugin_render" "$render_seconds" baseline > "$results/new-baseline.render"
if ((count)) && command -v valgrind > /dev/null; then
  for run in base:base: new:new: new-baseline:new:baseline; do
    IFS=: read -r name side build <<< "$run"
    valgrind --tool=callgrind --callgrind-out-file="$results/$name.callgrind" \
      --toggle-collect='*OrvantaDelay::ProcessBlock*' "$work/$side/bench/plugin_render" "$count_seconds" $build \
      > /dev/null 2> "$results/$name.valgrind.log"
  done
fi

python3 - "$results" "$count_seconds" <<'PYTHON'
import array, glob, json, os, re, statistics, sys

folder, count_seconds = sys.argv[1], float(sys.argv[2])
cost = {}  # (side, case) -> [ns per frame]
for path in sorted(glob.glob(os.path.join(folder, '*.json'))):
    side = os.path.basename(path).split('-')[0]
    with open(path) as f:
        for b in json.load(f)['benchmarks']:
            name = re.sub(r'/min_time:[0-9.]+', '', b['name'])
            cost.setdefault((side, name), []).append(b['per_frame'] * 1e9)

# A new case "baseline/X" is the new engine's baseline build, weighed against the base's X.
rows = []
for (side, c) in cost:
    if side != 'new':
        continue
    base_case = c[len('baseline/'):] if c.startswith('baseline/') else c
    if ('base', base_case) in cost:
        label = base_case + (' (baseline build)' if c != base_case else '')
        rows.append((label, cost[('base', base_case)], cost[('new', c)]))
rows.sort(key=lambda r: (not r[0].startswith(('defaults', 'engineChain')), r[0]))
print(f"{'ns per stereo frame':42} {'base median':>11} {'new median':>10} {'ratio':>6}   "
      f"{'base best':>9} {'new best':>8} {'ratio':>6}")
for label, b, n in rows:
    bm, nm, bb, nb = statistics.median(b), statistics.median(n), min(b), min(n)
    print(f"{label:42} {bm:11.1f} {nm:10.1f} {nm / bm:6.3f}   {bb:9.1f} {nb:8.1f} {nb / bb:6.3f}")

def instructions(side):
    path = os.path.join(folder, side + '.callgrind')
    if not os.path.exists(path):
        return None
    with open(path) as f:
        for line in f:
            if line.startswith(('summary:', 'totals:')):
                return int(line.split()[1])
    return None

# plugin_render: four cases, each of whole blocks of 512 frames.
frames = 4 * int(count_seconds * 48000 / 512) * 512
ib = instructions('base')
if ib:
    print("\ninstructions per stereo frame of the audio routine (callgrind, plugin_render's four cases):")
    print(f"  base {ib / frames:.0f}")
    for name, label in (('new', 'new'), ('new-baseline', 'new, baseline build')):
        count = instructions(name)
        if count:
            print(f"  {label:20} {count / frames:.0f}   ratio {count / ib:.3f}")

def render(name):
    samples = array.array('d')
    with open(os.path.join(folder, name + '.render'), 'rb') as f:
        samples.frombytes(f.read())
    return samples

base, new, new_baseline = render('base'), render('new'), render('new-baseline')
if not len(base) == len(new) == len(new_baseline):
    print(f"\nthe renders differ in length: {len(base)}, {len(new)} and {len(new_baseline)} samples")
    sys.exit(1)
names = ['defaults, noise', 'defaults, loud sine', 'loud sine, drive 18 dB', 'everything up, noise']
per_case = len(base) // len(names)
print("\nlargest difference from the base's render (absolute, full scale 1):")
for i, name in enumerate(names):
    span = range(i * per_case, (i + 1) * per_case)
    print(f"  {name:24} {max(abs(base[n] - new[n]) for n in span):.3g}")
same = all(a == b for a, b in zip(new, new_baseline))
print(f"the new side's two builds render {'the same samples' if same else 'DIFFERENT samples'}")
PYTHON
