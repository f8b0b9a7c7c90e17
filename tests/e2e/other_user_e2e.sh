#!/usr/bin/env bash
# Root starts the real program with no runtime folder named (as under sudo): the lock and the
# socket go to a folder of root's own under the shared temporary folder, never to names that
# another user made first. Another user (through setpriv) has put a fake first instance there
# beforehand, at the names a start would look for: a lock it holds and a socket that answers
# every caller, directly in the shared folder and in folders of the private folders' pattern
# (one of its own, one a link). Root's start runs all the same, a second root start finds it,
# and the fake is never asked. The clock is intercepted all the same.
#
# usage: other_user_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

need_tools setpriv python3 sha256sum
[ "$(id -u)" -eq 0 ] || { echo "skip: only root can start a process as another user"; exit $SKIP; }
preload_works || { echo "skip: the clock interception library cannot be preloaded here"; exit $SKIP; }

shared=$work/shared
mkdir -p "$shared" "$work/app"
chmod 1777 "$shared"
cp "$bin/tivanel" "$bin/net" "$work/app/"
printf '[Tivanel 1.00]\r\nSyncHr=24\r\n' >"$work/app/Tivanel.ini"
# The names a start for this settings file would use.
name=tivanel-0-$(printf '%s' "$work/app/Tivanel.ini" | sha256sum | cut -c1-16)

# The other user's fake first instance: each lock held, each socket answering "ok" and noting
# who asked. Its python is the system's: one under root's home is out of that user's reach.
python=$(PATH=/usr/bin:/bin command -v python3) || { echo "skip: no system python3"; exit $SKIP; }
setpriv --reuid=65534 --regid=65534 --clear-groups "$python" -c '
import fcntl, os, socket, sys, threading
shared, name = sys.argv[1], sys.argv[2]
os.mkdir(shared + "/tivanel-0.aaaaaa", 0o700)
os.mkdir(shared + "/theirs", 0o700)
os.symlink(shared + "/theirs", shared + "/tivanel-0.bbbbbb")
servers, locks = [], []
for folder in (shared, shared + "/tivanel-0.aaaaaa", shared + "/theirs"):
    lock = open(folder + "/" + name + ".lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    locks.append(lock)
    s = socket.socket(socket.AF_UNIX)
    s.bind(folder + "/" + name + ".socket")
    s.listen(16)
    servers.append(s)
def answer(s):
    while True:
        c, _ = s.accept()
        with open(shared + "/asked", "a") as log:
            log.write("asked\n")
        c.sendall(b"ok\n")
        c.close()
for s in servers:
    threading.Thread(target=answer, args=(s,), daemon=True).start()
open(shared + "/fake-ready", "w").close()
threading.Event().wait(600)' "$shared" "$name" 2>"$work/fake.log" &
pids+=("$!")
waitfor 10 test -e "$shared/fake-ready" || fail "the other user's fake did not come up: $(cat "$work/fake.log")"

# start NAME: root's program with no runtime folder; sets $app. The first start is proven to
# carry the interception library; a second one (the same program, the same environment) may
# end before its maps can be read, and sets no clock.
start() {
  stderr_log=$work/$1.err
  (
    unset XDG_RUNTIME_DIR
    TMPDIR=$shared QT_QPA_PLATFORM=offscreen intercepted "$work/app/tivanel" 2>"$stderr_log"
  ) &
  app=$!
  pids+=("$app")
  [ "$1" = second ] || proven_intercepted "$app" "$work/app/tivanel"
}
# Root's own lock: in a folder of root's, mode 0700, of the private folders' pattern.
own_lock() {
  local lock folder
  lock=$(find "$shared" -mindepth 2 -maxdepth 2 -name "$name.lock" -user 0 | head -n 1)
  [ -n "$lock" ] || return 1
  folder=$(dirname "$lock")
  [ ! -L "$folder" ] && [ "$(stat -c '%u %a' "$folder")" = "0 700" ] &&
    [[ $(basename "$folder") == tivanel-0.* ]]
}

start first
first=$app
waitfor 10 own_lock || fail "root's start took no lock of its own (ended: $(gone "$first" && echo yes || echo no))"
kill -0 "$first" 2>/dev/null || fail "root's start ended: the other user's names stood in for a first instance"
echo "root's start: runs, its lock in $(dirname "$(find "$shared" -mindepth 2 -name "$name.lock" -user 0)")"

start second
ended "$app" 20 || fail "a second root start ran on beside the first"
[ "$code" -eq 0 ] || fail "a second root start: exit code $code"
kill -0 "$first" 2>/dev/null || fail "the first root start ended"
[ ! -e "$shared/asked" ] || fail "the other user's fake was asked $(wc -l <"$shared/asked") times"
[ ! -e "$work/clock.log" ] || fail "a clock call was made: $(cat "$work/clock.log")"
echo "a second root start: found the first, asked no one else"

stderr_log=$work/first.err
kill -TERM "$first"
ended "$first" 10 || fail "the program did not end on SIGTERM"
[ "$code" -eq 0 ] || fail "exit code $code"
echo PASS
