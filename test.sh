#!/usr/bin/env bash
# Installs what is missing, builds with debug info and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
echo "Building zelvori and its tests (the first build takes several minutes)…" >&2
"$root/scripts/build_progress.sh" "$root/build/relwithdebinfo-build.log" "$root/scripts/build.sh" RelWithDebInfo
cd "$root/build/relwithdebinfo"
export QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin LANG=C.UTF-8
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
