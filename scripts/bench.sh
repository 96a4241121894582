#!/usr/bin/env bash
# Builds Release into build/release and runs every benchmark program (each
# *_bench executable a CMakeLists.txt declares), printing each figure beside
# its baseline from scripts/bench_baselines.txt.
# Usage: scripts/bench.sh [program...]      e.g. scripts/bench.sh ampel_bench
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
baselines="$root/scripts/bench_baselines.txt"
dir="$root/build/release"

mapfile -t known < <(grep -rhoE --include=CMakeLists.txt 'add_executable\([a-z0-9_]+_bench\b' "$root/app" "$root/tools" |
  sed 's/add_executable(//' | sort -u)
if [ "$#" -gt 0 ]; then programs=("$@"); else programs=("${known[@]}"); fi
[ "${#programs[@]}" -gt 0 ] || { echo "no benchmark programs found" >&2; exit 1; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
echo "building ${programs[*]} (Release) ..."
if ! CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-3}" "$root/scripts/build.sh" Release "${programs[@]}" >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  exit 1
fi

status=0
for program in "${programs[@]}"; do
  exe="$(find "$dir" -type f -name "$program" -perm -u+x | head -n 1)"
  echo
  echo "== $program"
  if [ -z "$exe" ]; then
    echo "   (not built)"
    status=1
    continue
  fi
  set +e
  out="$(cd "$dir" && QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin LANG=C.UTF-8 "$exe" 2>&1)"
  code=$?
  set -e
  # A baseline line is "program | start of the figure's line | baseline"; "#" starts a comment.
  printf '%s\n' "$out" | awk -F' *[|] *' -v prog="$program" -v file="$baselines" '
    BEGIN {
      n = 0
      while ((getline line < file) > 0) {
        if (line ~ /^[ \t]*(#|$)/) continue
        split(line, f, / *[|] */)
        if (f[1] == prog) { n++; label[n] = f[2]; base[n] = f[3] }
      }
    }
    {
      shown = $0
      for (i = 1; i <= n; i++)
        if (index($0, label[i]) == 1) { shown = $0 "   [baseline " base[i] "]"; break }
      print "   " shown
    }'
  if [ "$code" -ne 0 ]; then
    echo "   (exit code $code)"
    status=1
  fi
done
exit "$status"
