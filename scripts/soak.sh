#!/usr/bin/env bash
# The many-machine history check at a larger size. Usage: soak.sh [OPS] [SEED...]
# (default 20000 operations, seeds 1 2 3). ZELVORI_HISTORY_SKIP passes through.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ops="${1:-20000}"; shift || true
seeds=("$@"); [ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
dir="$("$root/scripts/build.sh" RelWithDebInfo data_test | tail -n 1)"
export QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin LANG=C.UTF-8
failed=0
for seed in "${seeds[@]}"; do
  echo "== seed $seed, $ops operations" >&2
  ZELVORI_SOAK_OPS="$ops" ZELVORI_SOAK_SEED="$seed" "$dir/app/data/data_test" --gtest_filter='OfflineSoak.*' || failed=1
done
exit "$failed"
