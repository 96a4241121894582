#!/usr/bin/env bash
# Installs what is missing, builds the program, starts the local cloud emulator and opens zelvori.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
say() { printf '%s\n' "$*" >&2; }
say "Installing what the build needs (when something is missing)…"
"$root/scripts/setup.sh"
say "Building zelvori (the first build takes several minutes)…"
"$root/scripts/build_progress.sh" "$root/build/release-build.log" "$root/scripts/build.sh" Release zelvori zelvori-cloud
dir="$root/build/release"
emu_pid=""
# The local cloud emulator stands in for the cloud unless the installation file names real endpoints.
install_file="${ZELVORI_INSTALL_FILE:-$dir/host/zelvori-install.json}"
if [ -x "$dir/tools/cloud-emulator/zelvori-cloud" ] && [ -z "${ZELVORI_NO_EMULATOR:-}" ] \
   && ! { [ -f "$install_file" ] && grep -q '"firestoreBase"' "$install_file"; }; then
  # A free port unless one is given: a fixed one could be another program's.
  port="${ZELVORI_EMULATOR_PORT:-0}"
  data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/zelvori"
  mkdir -p -m 700 "$data_dir"
  export ZELVORI_API_KEY="${ZELVORI_API_KEY:-local-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')}"
  # The forecast comes over TLS from the emulator too, under a test CA made here (no key is kept in the checkout).
  tls_dir="$data_dir/emulator-tls"
  "$root/tools/cloud-emulator/make_test_tls.sh" "$tls_dir"
  export ZELVORI_FORECAST_CA_FILE="$tls_dir/ca.pem"
  export ZELVORI_FORECAST_CONTACT="${ZELVORI_FORECAST_CONTACT:-local-emulator@localhost}"
  say "Starting the local cloud…"
  emu_out="$(mktemp)"
  # The data file is an SQLite database; a JSON data file of an earlier version is taken over at its first start
  # (kept as cloud-emulator.json.bak), which takes some seconds for years of a kennel.
  "$dir/tools/cloud-emulator/zelvori-cloud" --port "$port" --data "$data_dir/cloud-emulator.json" --api-key "$ZELVORI_API_KEY" \
    --tls-dir "$tls_dir" >"$emu_out" &
  emu_pid=$!
  trap '[ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 600); do
    grep -q 'listening on' "$emu_out" && break
    kill -0 "$emu_pid" 2>/dev/null || break
    sleep 0.1
  done
  port="$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$emu_out")"
  rm -f "$emu_out"
  if [ -z "$port" ]; then echo "the local cloud emulator did not start" >&2; exit 1; fi
  export ZELVORI_CLOUD_BASE="http://127.0.0.1:$port"
fi
say "Starting zelvori…"
"$dir/host/zelvori" "$@"
