#!/usr/bin/env bash
# Shows that the many-machine history check can fail: each patch in
# scripts/mutants/ puts one known write-path fault back into a copy of this
# tree (the tree itself is never touched), the copy's data_test is built and
# the history check runs on each seed. A mutant the check lets pass on any
# seed, a patch that no longer applies or a copy that does not build makes the
# run fail.
#
# Usage: mutants.sh [OPS] [SEED...]   (default: the test's own size, seeds 1 to 5)
# MUTANTS="name ..." picks patches by name; ZELVORI_MUTANT_DIR is where the
# copies live (kept between runs, so only what changed is built again);
# ZELVORI_MUTANT_TIMEOUT bounds one run in seconds (default: 15 minutes per 800
# operations). A run that reaches it has no verdict and counts as not caught.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ops="${1:-}"; shift || true
seeds=("$@"); [ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3 4 5)
scratch="${ZELVORI_MUTANT_DIR:-${TMPDIR:-/tmp}/zelvori-mutants-$(id -u)}"
names=()
if [ -n "${MUTANTS:-}" ]; then
  read -r -a names <<<"$MUTANTS"
else
  for p in "$root"/scripts/mutants/*.patch; do names+=("$(basename "$p" .patch)"); done
fi
export QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin LANG=C.UTF-8
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"

# The tree as it stands (committed or not, build output aside), copied file by
# file where the copy differs, so unchanged sources keep their build.
sync_tree() {
  local dest="$1" f
  mkdir -p "$dest"
  (cd "$root" && git ls-files -co --exclude-standard -z) | while IFS= read -r -d '' f; do
    [ -f "$root/$f" ] || continue
    if ! cmp -s "$root/$f" "$dest/$f"; then
      mkdir -p "$dest/$(dirname "$f")"
      cp -p "$root/$f" "$dest/$f"
      touch "$dest/$f"
    fi
  done
}

limit="${ZELVORI_MUTANT_TIMEOUT:-$(( (${ops:-800} + 799) / 800 * 900 ))}"
status=0
summary=()
for name in "${names[@]}"; do
  patch="$root/scripts/mutants/$name.patch"
  dir="$scratch/$name"
  log="$scratch/$name.log"
  echo "== $name: $(head -n 1 "$patch" 2>/dev/null)" >&2
  if [ ! -f "$patch" ]; then
    summary+=("$name: no such patch"); status=1; continue
  fi
  sync_tree "$dir"
  if ! (cd "$dir" && git apply --check "$patch" 2>"$log" && git apply "$patch" 2>>"$log"); then
    echo "   the patch no longer applies:" >&2; sed 's/^/   /' "$log" >&2
    summary+=("$name: PATCH DOES NOT APPLY"); status=1; continue
  fi
  if ! nice -n 5 "$dir/scripts/build.sh" RelWithDebInfo data_test >"$log" 2>&1; then
    echo "   the mutant does not build (see $log)" >&2
    summary+=("$name: DOES NOT BUILD"); status=1; continue
  fi
  test="$dir/build/relwithdebinfo/app/data/data_test"
  caught=0; detail=""
  for seed in "${seeds[@]}"; do
    out="$scratch/$name.seed$seed.out"
    env ${ops:+ZELVORI_SOAK_OPS="$ops"} ZELVORI_SOAK_SEED="$seed" \
      timeout "$limit" nice -n 5 "$test" --gtest_filter='OfflineSoak.*' >"$out" 2>&1
    rc=$?
    # The failed checks: where each stands in the test and how often it failed.
    checks="$(grep -oE '[A-Za-z_]+_test\.cpp:[0-9]+: Failure' "$out" | sed 's/: Failure//' | sort | uniq -c | sort -rn)"
    n="$(grep -c ': Failure' "$out")"
    if [ "$rc" -eq 124 ]; then
      echo "   seed $seed: TIMED OUT after ${limit} s ($n failed checks so far)" >&2
    elif [ "$rc" -ne 0 ]; then
      caught=$((caught + 1))
      echo "   seed $seed: caught ($n failed checks)" >&2
      while read -r times at; do
        [ -n "$at" ] || continue
        file="$(find "$dir/app" -name "${at%%:*}" | head -n 1)"
        line="$(sed -n "${at##*:}p" "$file" 2>/dev/null | sed -E 's/^ +//' | cut -c1-140)"
        echo "     ${times}x $at  $line" >&2
      done <<<"$checks"
    else
      echo "   seed $seed: NOT CAUGHT" >&2
    fi
    detail+=" s$seed:$n"
  done
  summary+=("$name: caught $caught/${#seeds[@]} (failed checks per seed:$detail)")
  [ "$caught" -eq "${#seeds[@]}" ] || status=1
done

echo "== mutants, ${ops:-default} operations, seeds ${seeds[*]}" >&2
printf '%s\n' "${summary[@]}"
exit "$status"
