#!/usr/bin/env bash
# Installs what is missing, builds with debug info and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" RelWithDebInfo >/dev/null
cd "$root/build/relwithdebinfo"
export QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin LANG=C.UTF-8
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
