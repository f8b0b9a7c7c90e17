# shellcheck shell=bash
# This machine's package sources for a fresh Debian root (mmdebstrap takes them as arguments).

# Prints the files that offer binary packages, one a line. A source-only file (a deb-src line
# added for building something from Debian's sources) is of no use in the root, and would stay
# there as a file of ours after the packages are purged.
binary_package_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] || continue
    grep -Eq '^[[:space:]]*deb[[:space:]]|^Types:.*\<deb\>([^-]|$)' "$f" && echo "$f"
  done
  return 0
}
