#!/usr/bin/env bash
# The options and Event Log windows on a real X display under each built-in widget style, with
# the usual and a dark palette, at 1x and 2x (QT_SCALE_FACTOR): the style probe measures every
# text against the room its control gives it, and the text over the fixed light backgrounds
# against them. A screenshot of each is left in OUT_DIR/xcb.
#
# usage: styles_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 out=$3
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
stderr_log=$work/stderr

command -v Xvfb >/dev/null || { echo "skip: Xvfb is not installed"; exit $SKIP; }
probe=$bin/tivanel_style_probe
[ -x "$probe" ] || { echo "skip: no $probe (the tests are not built)"; exit $SKIP; }
mkdir -p "$out/xcb"
start_display 1600x1200x24

for style in fusion windows; do
  for palette in light dark; do
    for scale in 1 2; do
      said=$(QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale timeout 60 \
        "$probe" "$style" "$palette" "$out/xcb" 2>"$stderr_log")
      code=$?
      [ "$code" -eq 0 ] && [ -z "$said" ] ||
        fail "$style style, $palette palette, ${scale}x: exit $code; $said"
    done
  done
done
echo "ok: no text clipped or faint under fusion and windows, light and dark, 1x and 2x"
