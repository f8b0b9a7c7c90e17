# shellcheck shell=bash
# The proof that a started program carries a preloaded library (sourced by the process-level
# tests): the clock interception must be in a program before it can reach a clock call.
# Uses `waitfor` of scripts/lib.sh and the sourcing script's `fail`.

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# proven_preloaded PID PROGRAM LIBRARY: once process PID runs PROGRAM (it may still be the
# shell that starts it) and the loader has done its work, LIBRARY must be mapped into it;
# otherwise the process is killed at once and the test fails. Both paths as the process sees
# them in /proc. Call it right after the start.
proven_preloaded() {
  runs_program() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$2" ]; }
  waitfor 10 runs_program "$1" "$2" || fail "process $1 never ran $2"
  # The new image runs before the loader has mapped anything into it; preloads come first,
  # then the libraries the program needs, so once the C library is there the preload's turn
  # has passed.
  loaded() { grep -q '/libc\.so\.6$' "/proc/$1/maps" 2>/dev/null; }
  waitfor 10 loaded "$1" || fail "process $1 never loaded its libraries"
  if ! grep -qF "$3" "/proc/$1/maps"; then
    kill -9 "$1" 2>/dev/null
    fail "the clock interception library is not loaded in process $1 ($2): stopped it"
  fi
}
