# shellcheck shell=bash
# Wine for the Windows programs of the build (sourced by scripts/windows and the Windows
# process-level tests, never run): a 64-bit prefix of our own, and, when the caller is root, an
# unprivileged user that runs Wine. Wine never needs root, and a process without root can never
# step this machine's clock, whatever the program under test asks Windows for.
#
# TIVANEL_WINE_DIR: the folder that holds the prefix and the Wine user's home (default: `wine`
# in the current folder; scripts/windows sets <build>/wine).

wine_user=tivanel-wine
wine_dir=$(realpath -m "${TIVANEL_WINE_DIR:-wine}")

# Makes the Wine user (when root) and the prefix, once; safe to call from several processes.
wine_prepare() {
  if [ "$(id -u)" -eq 0 ] && ! id "$wine_user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$wine_user" 2>/dev/null || id "$wine_user" >/dev/null
  fi
  mkdir -p "$wine_dir"
  [ "$(id -u)" -ne 0 ] || chown "$wine_user:" "$wine_dir"
  (
    flock 9
    if [ ! -f "$wine_dir/prefix/system.reg" ]; then
      wine_env mkdir -p "$wine_dir/prefix" "$wine_dir/home"
      wine_env wineboot --init >"$wine_dir/wineboot.log" 2>&1 ||
        { echo "wine: the prefix could not be made: see $wine_dir/wineboot.log" >&2 && exit 1; }
      wine_env wineserver --wait
    fi
  ) 9>"$wine_dir/.lock"
}

# The command that runs one of Wine's programs (wine, wineserver, wineboot) as the Wine user in
# the prefix, as an array: "${wine_cmd[@]}" wine PROGRAM ARGS... The environment passes through
# (DISPLAY, TZ, WINEPATH; Wine itself hides QT_* from Windows programs: WINEQT_* sets them).
# Started in the background, $! is Wine's own process: ending it ends the program.
wine_cmd=(env HOME="$wine_dir/home" WINEPREFIX="$wine_dir/prefix" WINEARCH=win64
  WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}")
if [ "$(id -u)" -eq 0 ]; then
  wine_cmd=(setpriv --reuid="$wine_user" --regid="$wine_user" --clear-groups --inh-caps=-all
    --bounding-set=-all -- "${wine_cmd[@]}")
fi
wine_env() { "${wine_cmd[@]}" "$@"; }

# wine_run PROGRAM ARGS...: a Windows program under Wine, with its exit status.
wine_run() {
  wine_prepare
  wine_env test -r "$1" || {
    echo "wine: $1 cannot be read by $(wine_env id -un); build in a folder that others may read" >&2
    return 1
  }
  wine_env wine "$@"
}
