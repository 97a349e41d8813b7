# Sourced by the build, test and benchmark scripts: installs the Debian packages named that are
# not installed yet (as root, else through sudo). The first argument names the caller in the
# message.
# Usage: . tools/apt-install.sh; apt_install CALLER PACKAGE...
apt_install() {
  local caller=$1 p missing=() sudo=
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "$caller: installing ${missing[*]}" >&2
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
}
