# Sourced by the scripts: installs the Debian packages named that are missing, and only those.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
}

# What configuring and building needs.
build_packages=(cmake g++ make libgtest-dev libbenchmark-dev zlib1g-dev)
# What the tests need beyond that: archivers (unzip also for the shipped FIX_ID.BAT and
# HATCH_ID.BAT), the neighbours brindlex runs behind, what cpack -G DEB needs for the package
# (dpkg-shlibdeps of dpkg-dev, file), what renders the manual pages (man-db, groff-base) and
# what checks the package, its units and its logrotate file (lintian, systemd-analyze of
# systemd, logrotate).
test_packages=(zip unzip crashmail binkd dpkg-dev file man-db groff-base lintian systemd
               logrotate)
