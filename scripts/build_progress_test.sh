#!/usr/bin/env bash
# The build progress filter over captured ninja output: progress instead of the
# compiler's chatter, a failed step's output whole, the exit status kept.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
filter="$here/build_progress.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
has() { grep -qF -- "$2" "$1" || fail "$3: missing ${2@Q}"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$3: unexpected ${2@Q}"; }

cat >"$work/good.txt" <<'EOF'
-- The CXX compiler identification is GNU 12.2.0
-- Configuring done
-- Generating done
[1/40] Automatic MOC for target zelv_core
[2/40] Building CXX object app/core/CMakeFiles/zelv_core.dir/Unity/unity_0_cxx.cxx.o
app/core/settings.cpp:12:5: warning: unused variable 'x' [-Wunused-variable]
   12 |     int x;
      |         ^
[20/40] Building CXX object app/data/CMakeFiles/zelv_data.dir/Unity/unity_0_cxx.cxx.o
[21/40] Building CXX object app/data/CMakeFiles/zelv_data.dir/Unity/unity_1_cxx.cxx.o
[39/40] Linking CXX shared library data/app.so
[40/40] Linking CXX executable host/zelvori
EOF
"$filter" "$work/good.log" <"$work/good.txt" 2>"$work/good.err"
status=$?
((status == 0)) || fail "good build: status $status"
has "$work/good.err" "configuring the build…" "good build"
has "$work/good.err" "[1/40]   2 %" "good build"
has "$work/good.err" "[20/40]  50 %" "good build"
has "$work/good.err" "[40/40] 100 %" "good build"
lacks "$work/good.err" "warning:" "good build (compiler chatter)"
lacks "$work/good.err" "Building CXX object" "good build (step names)"
lacks "$work/good.err" "[2/40]" "good build (a line every tenth only)"
lacks "$work/good.err" "[21/40]" "good build (a line every tenth only)"
cmp -s "$work/good.txt" "$work/good.log" || fail "good build: the log is not the whole output"

cat >"$work/bad.txt" <<'EOF'
[1/40] Automatic MOC for target zelv_core
[2/40] Building CXX object app/core/CMakeFiles/zelv_core.dir/Unity/unity_0_cxx.cxx.o
app/core/doc.cpp:3:1: warning: something harmless
FAILED: app/core/CMakeFiles/zelv_core.dir/Unity/unity_1_cxx.cxx.o
/usr/bin/c++ -Iapp -c app/core/Unity/unity_1_cxx.cxx
app/core/settings.cpp:40:3: error: 'foo' was not declared in this scope
   40 |   foo();
      |   ^~~
[3/40] Building CXX object app/data/CMakeFiles/zelv_data.dir/Unity/unity_0_cxx.cxx.o
ninja: build stopped: subcommand failed.
EOF
# The run mode over a command that fails as the build did.
"$filter" "$work/sub/bad.log" bash -c "cat '$work/bad.txt'; exit 1" 2>"$work/bad.err"
status=$?
((status == 1)) || fail "failed build: status $status, not the build's 1"
has "$work/bad.err" "FAILED: app/core/CMakeFiles/zelv_core.dir/Unity/unity_1_cxx.cxx.o" "failed build"
has "$work/bad.err" "/usr/bin/c++ -Iapp -c app/core/Unity/unity_1_cxx.cxx" "failed build"
has "$work/bad.err" "error: 'foo' was not declared in this scope" "failed build"
has "$work/bad.err" "   40 |   foo();" "failed build"
has "$work/bad.err" "ninja: build stopped: subcommand failed." "failed build"
has "$work/bad.err" "its whole output is in $work/sub/bad.log" "failed build"
lacks "$work/bad.err" "something harmless" "failed build (another step's warning)"
cmp -s "$work/bad.txt" "$work/sub/bad.log" || fail "failed build: the log is not the whole output"

# Failing while configuring: no step, so the end of the log shows.
"$filter" "$work/conf.log" bash -c "echo '-- Configuring incomplete'; echo 'Qt6 was not found'; exit 2" 2>"$work/conf.err"
status=$?
((status == 2)) || fail "failed configuring: status $status"
has "$work/conf.err" "Qt6 was not found" "failed configuring"

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "build progress: all cases pass"
