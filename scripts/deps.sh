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
# What the tests need beyond that: archivers and the neighbours brindlex runs behind.
test_packages=(zip unzip crashmail binkd)
