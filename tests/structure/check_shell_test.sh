#!/usr/bin/env bash
# The shell check: clean on this tree, and in a small fixture tree it finds every kind of shell
# script (by name, by first line, sourced kits, maintainer scripts) and reports its warning,
# while files that are no shell scripts, or lie in build and staging folders, are left alone.
#   check_shell_test.sh CHECK_SCRIPT TOP
set -euo pipefail
check=$1 top=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$top" || { echo "FAIL: shellcheck reports warnings on the tree itself"; exit 1; }

# file | first line | reported? Each file's second line assigns a variable nothing reads
# (a warning).
cases='
scripts/tool|#!/usr/bin/env bash|yes
scripts/posix|#!/bin/sh|yes
.ci/run|#!/usr/bin/env bash|yes
debian/pkg.postinst|#!/bin/sh|yes
tests/support/kit.sh|# shellcheck shell=bash|yes
tests/e2e/probe_e2e.sh|#!/bin/bash -e|yes
tools/helper.py|#!/usr/bin/env python3|no
doc/notes.txt|some text|no
build/generated.sh|#!/bin/sh|no
build-asan/generated.sh|#!/bin/sh|no
debian/pkg/usr/lib/pkg/staged.sh|#!/bin/sh|no
'
while IFS='|' read -r file first reported; do
  [ -n "$file" ] || continue
  mkdir -p "$work/$(dirname "$file")"
  printf '%s\nnever_read=1\n' "$first" >"$work/$file"
done <<<"$cases"

out=$("$check" "$work" 2>&1) && { echo "FAIL: the check passed a tree with warnings"; exit 1; }
status=0
while IFS='|' read -r file first reported; do
  [ -n "$file" ] || continue
  if grep -q "^$file:2:" <<<"$out"; then got=yes; else got=no; fi
  [ "$got" = "$reported" ] || { echo "FAIL: $file ($first): reported=$got, expected $reported"; status=1; }
done <<<"$cases"

# A tree without any shell script is an error, not a pass.
mkdir -p "$work/empty"
"$check" "$work/empty" >/dev/null 2>&1 && { echo "FAIL: a tree without scripts passed"; status=1; }

[ $status = 0 ] || printf 'the check said:\n%s\n' "$out"
exit $status
