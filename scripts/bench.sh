#!/usr/bin/env bash
# Builds Release into build/release and runs every benchmark program (each
# *_bench executable a CMakeLists.txt declares), printing each figure beside
# its baseline from scripts/bench_baselines.txt. A program that prints page
# lines runs twice: over the five-year kennel and over the ten-year one
# (ZELVORI_BENCH_KENNEL=ten-years, baselines under "<program>@ten-years").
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

# One run of a program: its lines, each beside the baseline of `key` (the
# program's name, "<program>@ten-years" for the run over the ten-year kennel).
run_program() {
  local exe="$1" key="$2" title="$3" out code
  shift 3
  echo
  echo "== $title"
  set +e
  out="$(cd "$dir" && env "$@" QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin LANG=C.UTF-8 "$exe" 2>&1)"
  code=$?
  set -e
  # A baseline line is "program | start of the figure's line | baseline"; "#" starts a comment.
  printf '%s\n' "$out" | awk -F' *[|] *' -v prog="$key" -v file="$baselines" '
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
  # Page benchmarks run again over the ten-year kennel.
  last_had_pages=0
  if printf '%s\n' "$out" | grep -qE '^page [^ ]+ [|] change '; then last_had_pages=1; fi
}

status=0
for program in "${programs[@]}"; do
  exe="$(find "$dir" -type f -name "$program" -perm -u+x | head -n 1)"
  if [ -z "$exe" ]; then
    echo
    echo "== $program"
    echo "   (not built)"
    status=1
    continue
  fi
  run_program "$exe" "$program" "$program" ZELVORI_BENCH_KENNEL=five-years
  if [ "$last_had_pages" -eq 1 ]; then
    run_program "$exe" "$program@ten-years" "$program (ten years, 500 dogs)" ZELVORI_BENCH_KENNEL=ten-years
  fi
done
exit "$status"
