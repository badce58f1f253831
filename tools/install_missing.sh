# Sourced by ./example.sh and ./check.sh: install_missing PKG... installs with
# apt-get (through sudo when not root) the Debian packages of the list that
# are not installed yet. Run as a script it only says so (usage:
# . tools/install_missing.sh; install_missing PKG...).
install_missing() {
  local need=() pkg sudo=""
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "$(basename "$0"): please install ${need[*]} (no apt-get here to do it)" >&2
    return 1
  fi
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "$(basename "$0"): installing ${need[*]} with apt-get"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
}

# Run rather than sourced: nothing to install, only the usage.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  sed -n '1,4s/^# \{0,1\}//p' "$0"
  case "${1:-}" in -h|--help|"") exit 0 ;; *) exit 1 ;; esac
fi
