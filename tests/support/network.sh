# shellcheck shell=bash disable=SC2034
# (SC2034: the sourcing script reads private_net.)
# Network fixtures of the process-level tests and the bench (sourced): a private network
# namespace for fixed ports, and UDP ports. Builds on scripts/lib.sh.

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# UDP port where no socket is bound.
udp_port_free() { ! ss -Hlun "sport = :$1" | grep -q .; }

# in_private_network ARGS...: runs the calling script again, with ARGS, in a network namespace
# of its own where only loopback is up, so that the fixed ports it needs (the build-time base
# address, NTP's 123) are free whatever else listens on this machine. Call it before starting
# anything. Returns (with private_net=no) where no namespace can be had: not root and no user
# namespaces, or no `unshare`/`ip`. X displays are still reached there through their socket
# files in /tmp/.X11-unix.
in_private_network() {
  private_net=no
  if [ "${TIVANEL_PRIVATE_NET:-}" = 1 ]; then
    private_net=yes
    return 0
  fi
  command -v unshare >/dev/null && command -v ip >/dev/null || return 0
  local ns=(unshare --net)
  [ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --net)
  "${ns[@]}" ip link set lo up 2>/dev/null || return 0
  TIVANEL_PRIVATE_NET=1 exec "${ns[@]}" -- bash -c 'ip link set lo up && exec "$@"' bash "$0" "$@"
}
