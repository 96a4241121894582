#!/usr/bin/env bash
# Shows a build's progress instead of the compiler's chatter: one updating line on
# a terminal, a line every tenth of the steps otherwise (ninja's "[done/total]"
# status lines). A failed step's output is printed whole; everything goes to LOG.
#   build_progress.sh LOG COMMAND...   runs the build command, exits with its status
#   build_progress.sh LOG              reads a build's output on stdin
set -uo pipefail
log="${1:?usage: build_progress.sh LOG [COMMAND...]}"
shift
if (($#)); then
  mkdir -p "$(dirname "$log")"
  NINJA_STATUS="[%f/%t] " "$@" 2>&1 | "$0" "$log"
  status=${PIPESTATUS[0]}
  if ((status)); then
    # A failure before any build step (configuring) has no step output of its own.
    grep -q '^FAILED:\|^CMake Error' "$log" || tail -n 40 "$log" >&2
    printf 'The build failed; its whole output is in %s\n' "$log" >&2
  fi
  exit "$status"
fi
: >"$log"
tty=0
[ -t 2 ] && tty=1
shown=-1        # the last tenth printed (not on a terminal)
failing=0       # inside a failed step's output
configuring=0
done_steps=0
total=0
progress_open=0 # a progress line waits for its line end (terminal only)

end_progress_line() {
  if ((progress_open)); then
    printf '\n' >&2
    progress_open=0
  fi
}

status_re='^\[([0-9]+)/([0-9]+)\] (.*)$'
while IFS= read -r line || [ -n "$line" ]; do
  printf '%s\n' "$line" >>"$log"
  if [[ $line =~ $status_re ]]; then
    failing=0
    done_steps=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    ((total > 0)) || continue
    percent=$((done_steps * 100 / total))
    if ((tty)); then
      printf '\r  [%d/%d] %3d %%' "$done_steps" "$total" "$percent" >&2
      progress_open=1
    elif ((percent / 10 > shown)); then
      shown=$((percent / 10))
      printf '  [%d/%d] %3d %%\n' "$done_steps" "$total" "$percent" >&2
    fi
    continue
  fi
  case "$line" in
    FAILED:*|"CMake Error"*)
      end_progress_line
      failing=1 ;;
    "ninja: build stopped"*|"ninja: error"*)
      end_progress_line
      printf '%s\n' "$line" >&2
      continue ;;
    "-- "*)
      if ((!configuring)); then
        configuring=1
        printf '  configuring the build…\n' >&2
      fi ;;
  esac
  if ((failing)); then
    printf '%s\n' "$line" >&2
  fi
done
end_progress_line
exit 0
