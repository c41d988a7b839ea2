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

run_check () {
  rm -rf "$out"
  "$tool" "$bundle" Orvanta-delay "$out" seconds=1 mode=impulse | tee "$out.log"
  return "${PIPESTATUS[0]}"
}
run_check
status=$?
# Ardour 7.3's session tool now and then dies by a signal while it exits (its engine
# thread still runs while its libraries unload; valgrind shows nothing of ours).
# A run that died that way is repeated once, and says so.
if [ $status -ne 0 ] && grep -q '^RESULT FAIL phase[234].* rc=1[2-9][0-9]$' "$out.log"; then
  echo "WARNING: Ardour died by a signal; repeating the whole check once"
  run_check
  status=$?
fi
if [ $status -eq 0 ]; then
  grep -q 'name="Orvanta-delay"[^>]*category="Fx|Delay"' "$out/vst3-scanner.log" \
    || { echo "FAIL: the scan did not find Orvanta-delay with sub-category Fx|Delay"; exit 1; }
fi
exit $status
