#!/usr/bin/env bash
# Runs the bundle inside Debian's Ardour through the shared ardour-host tool.
# usage: ardour_check.sh SOURCE_DIR BUNDLE OUTDIR; exits 77 (skip) when the tool or Ardour is missing.
set -uo pipefail
source_dir=$1 bundle=$2 out=$3

tool=""
for shared in "$source_dir/../shared" "$source_dir/../../shared"; do
  if [ -x "$shared/tools/ardour-host/run_ardour_check.sh" ]; then
    tool="$shared/tools/ardour-host/run_ardour_check.sh"
    break
  fi
done
if [ -z "$tool" ]; then
  echo "SKIP: shared/tools/ardour-host not found beside the source tree"
  exit 77
fi
if ! command -v ardour7-lua >/dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
  echo "SKIP: Ardour 7 is not installed"
  exit 77
fi

rm -rf "$out"
"$tool" "$bundle" Orvanta-delay "$out" seconds=1 mode=impulse
status=$?
if [ $status -eq 0 ]; then
  grep -q 'name="Orvanta-delay"[^>]*category="Fx|Delay"' "$out/vst3-scanner.log" \
    || { echo "FAIL: the scan did not find Orvanta-delay with sub-category Fx|Delay"; exit 1; }
fi
exit $status
