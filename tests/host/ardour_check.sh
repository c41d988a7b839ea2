#!/usr/bin/env bash
# Runs the bundle inside Debian's Ardour 7, headless, for one case:
#   echo           an impulse comes back as echoes at the set time
#   host-bypass    the host's bypass passes the input through unchanged
#   plugin-bypass  the plug-in's own Bypass passes it through unchanged
# Each case scans the bundle with Ardour's scanner, renders a new session,
# reopens it (Ardour restores the plug-in's state) to compare every control and
# render again, and reopens it once more to close it cleanly.
# usage: ardour_check.sh BUNDLE OUTDIR CASE
# Exits 77 (skipped) when Ardour is not installed; scripts/setup.sh installs it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bundle=$1 out=$2 name=$3
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if ! command -v ardour7-lua >/dev/null || [ ! -x "$scanner" ]; then
  echo "SKIP: Ardour 7 is not installed"
  exit 77
fi

# Free time 250 ms and no wobble (its free-running flutter would make a render
# depend on how long the host ran before it exported); Mix stays at 100 %, so
# no dry impulse, and Feedback at 30 %, so three echoes above -40 dBFS.
params=("param.Sync=0" "param.Time L=250" "param.Wobble=0")
case $name in
  echo) check=(echoes 0.75 1.0 1.25) ;;
  host-bypass) params+=(host_bypass=1) check=(passthrough 0.5 -6) ;;
  plugin-bypass) params+=("param.Bypass=1") check=(passthrough 0.5 -6) ;;
  *) echo "unknown case '$name'"; exit 2 ;;
esac

rm -rf "${out:?}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Everything Ardour and the plug-in write stays in the case's folder.
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_CACHE_HOME="$out/home/.cache"
export XDG_DATA_HOME="$out/home/.local/share"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/impulse_source.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/float_wav.preset" "$XDG_CONFIG_HOME/ardour7/export/"
installed="$HOME/.vst3/$(basename "$bundle")"
cp -r "$bundle" "$installed"
# Ardour trusts its scan cache only when the cache is newer than the module.
find "$installed" -exec touch -d '-5 minutes' {} +

echo "== scan"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -v -f "$installed" >"$out/scan.log" 2>&1
rc=$?
if [ $rc -ne 0 ] || ! grep -q 'name="Orvanta-delay"[^>]*category="Fx|Delay"' "$out/scan.log"; then
  sed 's/^/   /' "$out/scan.log"
  echo "FAIL: Ardour's scanner did not find Orvanta-delay (Fx|Delay); exit status $rc"
  exit 1
fi

# One run of Ardour's session tool. Ardour 7.3 dies by a signal in roughly one
# export run of ten, in its own export teardown on the process thread (glibc's
# heap checks in ExportGraphBuilder::reset; also with no plug-in inserted): a
# run that exports is repeated, up to twice, when that happens.
phase() { # name retries command...
  local phase=$1 retries=$2 rc try
  shift 2
  local log="$out/$phase.log"
  echo "== $phase"
  for ((try = 0; ; try++)); do
    [ "$phase" = render ] && rm -rf "$out/session"
    timeout 300 "$@" </dev/null >"$log" 2>&1
    rc=$?
    if ((try < retries && rc >= 128 && rc != 124)); then
      echo "   WARNING: the session tool died by signal $((rc - 128)); running it again"
      mv "$log" "$log.died$try"
      continue
    fi
    break
  done
  grep '^CHECK' "$log" | sed 's/^/   /'
  if [ $rc -ne 0 ] || ! grep -q '^CHECK OK' "$log"; then
    tail -n 20 "$log" | sed 's/^/   | /'
    echo "FAIL: $phase, exit status $rc"
    return 1
  fi
}

values="$out/values.tsv"
phase render 2 ardour7-lua "$here/render_session.lua" session="$out/session" export="$out/render.wav" \
  values="$values" "${params[@]}" || exit 1
phase reload 2 ardour7-lua "$here/reload_session.lua" session="$out/session" values="$values" \
  export="$out/reload.wav" || exit 1
phase teardown 0 ardour7-lua "$here/reload_session.lua" session="$out/session" values="$values" teardown=1 || exit 1

echo "== renders"
python3 "$here/wav_check.py" "${check[0]}" "$out/render.wav" "${check[@]:1}" || exit 1
python3 "$here/wav_check.py" same "$out/render.wav" "$out/reload.wav" || exit 1
echo "PASS"
