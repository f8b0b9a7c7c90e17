#!/usr/bin/env bash
# The Debian packages build in a clean root: Debian 12 made by mmdebstrap with build-essential
# only (the buildd variant), then `apt-get build-dep` of the source tree, so that nothing but
# debian/control's Build-Depends is added, then dpkg-buildpackage. A build dependency missing
# from debian/control fails here, where a machine set up by scripts/setup would hide it.
#
# The root is made with this machine's package sources (mmdebstrap and apt fetch Debian's
# packages); nothing else leaves the machine.
#
# usage: clean_build_e2e.sh TOP
set -uo pipefail
top=$1
SKIP=77
# shellcheck source=tests/support/apt_sources.sh
source "$top/tests/support/apt_sources.sh"

[ "$(id -u)" -eq 0 ] || { echo "skip: needs root (mmdebstrap's chroot and apt inside it)"; exit $SKIP; }
command -v mmdebstrap >/dev/null || { echo "skip: mmdebstrap is not installed (scripts/setup)"; exit $SKIP; }

work=$(mktemp -d /var/tmp/tivanel-clean-build.XXXXXX)
chmod 0755 "$work"
trap 'rm -rf --one-file-system "$work"' EXIT

# The tree as it is now, edits included, without build folders (as scripts/package copies it).
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf -) >"$work/tree.tar"
else
  tar -C "$top" --exclude=./.git --exclude='./build*' --exclude=./out -cf "$work/tree.tar" .
fi

mapfile -t sources < <(binary_package_sources)
# In the root: the Build-Depends and nothing else (no recommended package), then the build.
cat >"$work/build.sh" <<'EOF'
set -ex
apt-get build-dep -y --no-install-recommends /root/src
cd /root/src
DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b
ls /root/*.deb
EOF
# Packages this machine has fetched already are linked into the root's cache (same file
# system: no copy), so that apt there downloads only what is missing.
timeout 2000 mmdebstrap --variant=buildd --mode=root \
  --aptopt='APT::Install-Recommends "false"' --aptopt='APT::Get::Assume-Yes "true"' \
  --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
  --setup-hook='cp -al /var/cache/apt/archives/*.deb "$1/var/cache/apt/archives/" 2>/dev/null || true' \
  --customize-hook='mkdir -p "$1/root/src"' \
  --customize-hook="tar-in $work/tree.tar /root/src" \
  --customize-hook="copy-in $work/build.sh /root" \
  --customize-hook='chroot "$1" bash /root/build.sh' \
  bookworm "$work/root" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 || {
  echo "FAIL: the packages do not build in a root with only build-essential and the Build-Depends:"
  tail -n 40 "$work/mmdebstrap.log"
  exit 1
}
grep -E '^(dpkg-deb: building|/root/.*\.deb)' "$work/mmdebstrap.log"
echo PASS
