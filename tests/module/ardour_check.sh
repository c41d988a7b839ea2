#!/usr/bin/env bash
# Runs the bundle inside Debian's Ardour through the shared ardour-host tool:
# an impulse must come back as echoes at the set time, the host's bypass and the
# plug-in's own Bypass must both pass it through untouched, and every session
# must reload with identical parameters and an identical render.
# usage: ardour_check.sh SOURCE_DIR BUNDLE OUTDIR [echo|host-bypass|plugin-bypass ...]
# (all three cases when none is named); exits 77 (skip) when the tool or Ardour is missing.
set -uo pipefail
source_dir=$1 bundle=$2 out=$3
shift 3
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(echo host-bypass plugin-bypass)

tooldir=""
for shared in "$source_dir/../shared" "$source_dir/../../shared"; do
  if [ -x "$shared/tools/ardour-host/run_ardour_check.sh" ]; then
    tooldir="$shared/tools/ardour-host"
    break
  fi
done
if [ -z "$tooldir" ]; then
  echo "SKIP: shared/tools/ardour-host not found beside the source tree"
  exit 77
fi
if ! command -v ardour7-lua >/dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
  echo "SKIP: Ardour 7 is not installed"
  exit 77
fi
python=/usr/bin/python3 # the interpreter Debian's numpy belongs to

# The tool's render and reload scripts end with os.exit() while the session's
# engine still runs; exit() then destroys Ardour's static objects under its
# process threads (valgrind, also with no plug-in: reads of the freed tempo map
# in Session::setup_thread_local_variables and VST3Plugin::connect_and_run),
# which now and then kills the tool by SIGSEGV or glibc's heap checks. With the
# built exit shim (ORVANTA_ARDOUR_EXIT_SHIM, see ardour_quick_exit.c) those runs
# leave at once; the teardown run keeps the normal exit.
mkdir -p "$out"
if [ -n "${ORVANTA_ARDOUR_EXIT_SHIM:-}" ] && [ -f "$ORVANTA_ARDOUR_EXIT_SHIM" ]; then
  real_lua=$(command -v ardour7-lua)
  mkdir -p "${out:?}/bin"
  cat >"$out/bin/ardour7-lua" <<EOF
#!/bin/sh
case " \$* " in
  *" teardown=1 "*) ;;
  *" export=none "*) ;;
  *" export="*) LD_PRELOAD="$ORVANTA_ARDOUR_EXIT_SHIM\${LD_PRELOAD:+:\$LD_PRELOAD}"; export LD_PRELOAD ;;
esac
exec "$real_lua" "\$@"
EOF
  chmod +x "$out/bin/ardour7-lua"
  export PATH="$out/bin:$PATH"
fi

# Impulse at 0.5 s; free time 250 ms; no wobble, whose free-running flutter
# would make the render depend on how long the host ran before exporting.
signal=(mode=impulse offset=0.5 seconds=2)
echo_params=(p5=0 p1=250 p12=0)

check_case() { # name expect-peaks... -- tool args...
  local name=$1; shift
  local expect=()
  while [ "$1" != "--" ]; do expect+=("$1"); shift; done
  shift
  local dir="$out/$name"
  echo "== $name: $*"
  # Ardour 7.3's session tool may still die by a signal now and then: glibc's
  # heap checks fail during its export or the save after it, with Ardour's own
  # ACE Delay (LV2) too and with our process() emptied, none of our code on the
  # stack. The tool retries phases 2 and 3 once; a case that still dies is
  # repeated, up to three times.
  local attempt rc log="$out/$name.log"
  for attempt in 1 2 3; do
    "$tooldir/run_ardour_check.sh" "$bundle" Orvanta-delay "$dir" "$@" >"$log" 2>&1
    rc=$?
    sed 's/^/   /' "$log"
    if [ $rc -ne 0 ] && grep -q '^RESULT FAIL phase[234].* rc=1[3-9][0-9]$' "$log"; then
      echo "   WARNING: Ardour died by a signal; running the case again"
      continue
    fi
    break
  done
  [ $rc -eq 0 ] || { echo "FAIL: $name in Ardour"; return 1; }
  "$python" - "$tooldir/wavstat.py" "$dir/render.wav" "${expect[@]}" <<'PY' || { echo "FAIL: $name render"; return 1; }
import json, subprocess, sys
tool, wav, want = sys.argv[1], sys.argv[2], [float(s) for s in sys.argv[3:]]
run = subprocess.run([sys.executable, tool, wav, "--peaks", "-40", "--finite", "--json"], capture_output=True, text=True)
info = json.loads(run.stdout.splitlines()[0])
ok = run.returncode == 0
for c, ch in enumerate(info["ch"]):
    got = [p[1] for p in ch["peaks"]]
    print(f"   ch{c} peaks at {got} s (want {want})")
    # Every expected time has a peak within two samples, and nothing else is there.
    near = lambda t: any(abs(t - w) * info["rate"] <= 2 for w in want)
    ok &= all(any(abs(g - w) * info["rate"] <= 2 for g in got) for w in want) and all(near(g) for g in got)
sys.exit(0 if ok else 1)
PY
}

status=0
for name in "${cases[@]}"; do
  rm -rf "${out:?}/$name"
  case $name in
    echo)
      # Mix 100 %: no dry impulse, echoes at 0.75 s, 1.0 s and on (feedback 30 %).
      check_case echo 0.75 1.0 1.25 -- "${signal[@]}" "${echo_params[@]}" || status=1
      if [ -f "$out/echo/vst3-scanner.log" ]; then
        grep -q 'name="Orvanta-delay"[^>]*category="Fx|Delay"' "$out/echo/vst3-scanner.log" \
          || { echo "FAIL: the scan did not find Orvanta-delay with sub-category Fx|Delay"; status=1; }
      fi ;;
    host-bypass)
      # The host's bypass (the designated bypass parameter): Ardour keeps calling process.
      check_case host-bypass 0.5 -- "${signal[@]}" "${echo_params[@]}" bypass=plugin || status=1 ;;
    plugin-bypass)
      # The plug-in's own Bypass: its 20 ms fade is long over when the impulse comes.
      check_case plugin-bypass 0.5 -- "${signal[@]}" "${echo_params[@]}" p0=1 || status=1 ;;
    *) echo "unknown case $name"; status=1 ;;
  esac
done
[ $status -eq 0 ] && echo "PASS"
exit $status
