#!/usr/bin/env bash
# Installs what is missing, builds, starts the local cloud emulator and opens zelvori.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" Release >/dev/null
dir="$root/build/release"
emu_pid=""
if [ -x "$dir/tools/cloud-emulator/zelvori-cloud-emulator" ] && [ -z "${ZELVORI_NO_EMULATOR:-}" ]; then
  port="${ZELVORI_EMULATOR_PORT:-8765}"
  "$dir/tools/cloud-emulator/zelvori-cloud-emulator" --port "$port" --data "$root/build/emulator-data" &
  emu_pid=$!
  export ZELVORI_CLOUD_BASE="http://127.0.0.1:$port"
  trap '[ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null || true' EXIT
fi
"$dir/host/zelvori" "$@"
