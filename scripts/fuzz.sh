#!/usr/bin/env bash
# Builds the fuzz targets of tools/fuzz with clang (libFuzzer, address and
# undefined-behaviour checks) into build/fuzz and runs each one for the given
# number of seconds (default 60), starting from its seeds and regression corpus.
# A crash input lands in tools/fuzz/regressions/<target>/, which the normal
# test fuzz_replay_test replays; the script then exits non-zero.
# Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
secs="${1:-60}"; shift || true
"$root/scripts/setup.sh"
# clang and its fuzzer runtime are needed only here, so they are not in packages.txt.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

dir="$root/build/fuzz"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZELV_FUZZ=ON "${launcher[@]}" >/dev/null
fi
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(dog_csv backup settings typed_values photo emulator); fi
cmake --build "$dir" --target $(printf 'fuzz_%s ' "${targets[@]}")

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
summary=""
for t in "${targets[@]}"; do
  corpus="$dir/corpus/$t"
  regressions="$root/tools/fuzz/regressions/$t"
  mkdir -p "$corpus" "$regressions"
  log="$dir/fuzz_$t.log"
  echo "== fuzz_$t for ${secs}s"
  if "$dir/tools/fuzz/fuzz_$t" "$corpus" "$root/tools/fuzz/seeds/$t" "$regressions" -max_total_time="$secs" -timeout=25 \
      -rss_limit_mb=4096 -max_len=262144 -print_final_stats=1 -artifact_prefix="$regressions/" >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING (see $log and $regressions)"
    failed=1
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  summary+="$(printf '%-14s %10s executions %8s/s  %s' "$t" "${execs:-?}" "${rate:-?}" "$result")"$'\n'
done
printf '\n%s' "$summary"
exit "$failed"
