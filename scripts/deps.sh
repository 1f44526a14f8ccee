#!/usr/bin/env bash
# Installs the Debian 12 packages QuilBSL needs to build, test and run.
# As root it installs what is missing with apt-get; otherwise it prints the apt-get line and stops.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config   # compiler and build
  qt6-base-dev qt6-base-dev-tools libgl-dev      # the window, network and settings (Qt 6)
  libcli11-dev                                   # command lines of quilbsl-cli and quilbsl-sim
  nlohmann-json3-dev                             # quilbsl-cli --json, the service record
  libgtest-dev libgmock-dev                      # tests
  libbenchmark-dev                               # benchmarks in bench/
  python3                                        # the stand-in firmware generator
  xvfb xauth                                     # the window under a virtual display (screenshot)
  locales-all                                    # the comma-decimal locale test (de_DE.UTF-8)
  tzdata                                         # the tests run in a half-hour, daylight-saving zone
  dpkg-dev file                                  # CPack's .deb
  clang libclang-rt-14-dev                       # the fuzz targets (scripts/fuzz): libFuzzer
  debootstrap                                    # the .deb installed into a clean Debian root (CI, as root)
)

# Optional: the Windows programs and their tests under wine. A user who is not root and lacks
# them gets a notice; scripts/test then skips those tests and says so.
OPTIONAL=(
  g++-mingw-w64-x86-64-posix                     # the Windows programs and their static Qt (scripts/build-windows)
  wine64                                         # their tests under wine
  fonts-wine                                     # fonts for the window under wine
  xdotool openbox x11-utils                      # key presses, a window manager and xprop for the window under wine
  nsis                                           # the Windows installer (makensis)
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
for p in "${OPTIONAL[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  if [ "$(id -u)" -eq 0 ]; then
    missing+=("$p")
  else
    echo "Optional package $p is missing: no Windows build and no tests under wine (as root: apt-get install -y $p)" >&2
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "QuilBSL needs these Debian packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
