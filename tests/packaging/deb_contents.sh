#!/usr/bin/env bash
# Builds the .deb from the build folder and checks that it carries the programs (stripped), their
# manual pages, the udev rule and the desktop entry in their places, the licences of what it holds
# in Debian's machine-readable copyright file, and declares what it needs.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
status=0
for want in ./usr/bin/quilbsl ./usr/bin/quilbsl-cli ./usr/bin/quilbsl-sim \
            ./usr/share/man/man1/quilbsl.1.gz ./usr/share/man/man1/quilbsl-cli.1.gz \
            ./usr/share/man/man1/quilbsl-sim.1.gz \
            ./usr/share/bash-completion/completions/quilbsl-cli \
            ./usr/share/bash-completion/completions/quilbsl-sim \
            ./usr/lib/udev/rules.d/60-quilbsl.rules \
            ./usr/share/applications/quilbsl.desktop \
            ./usr/share/icons/hicolor/scalable/apps/quilbsl.svg \
            ./usr/share/doc/quilbsl/copyright; do
  if ! grep -qx -- "$want" <<<"$contents"; then
    echo "missing from $(basename "$deb"): $want"
    status=1
  fi
done

dpkg-deb -x "$deb" "$out/root"
for program in quilbsl quilbsl-cli quilbsl-sim; do
  if ! file -L "$out/root/usr/bin/$program" | grep -q ', stripped'; then
    echo "not stripped: /usr/bin/$program"
    status=1
  fi
done
for page in quilbsl quilbsl-cli quilbsl-sim; do
  if ! zcat "$out/root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1"; then
    echo "not a manual page: $page.1.gz"
    status=1
  fi
done
# The completions define their functions for their programs.
for program in quilbsl-cli quilbsl-sim; do
  if ! bash -c "source \"\$1\" && complete -p $program" _ \
       "$out/root/usr/share/bash-completion/completions/$program" >/dev/null 2>&1; then
    echo "the completion for $program does not load in bash"
    status=1
  fi
done
# The rule gives the user at the seat the maker's adapter.
if ! grep -q 'ATTRS{idProduct}=="6b2e".*TAG+="uaccess"' "$out/root/usr/lib/udev/rules.d/60-quilbsl.rules"; then
  echo "the udev rule gives the seat's user no access to the adapter"
  status=1
fi
# Our code and the compiled-in header libraries, with the texts Debian ships for those libraries.
copyright=$out/root/usr/share/doc/quilbsl/copyright
if [ -f "$copyright" ]; then
  python3 "$(dirname "$0")/check_copyright.py" "$copyright" \
    BSD-3-clause=/usr/share/doc/libcli11-dev/copyright Expat=/usr/share/doc/nlohmann-json3-dev/copyright ||
    status=1
  for name in CLI11 nlohmann-json 'LGPL'; do
    grep -q "$name" "$copyright" || { echo "the copyright file does not name $name"; status=1; }
  done
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libqt6network6; do
  if ! grep -q "\b$lib\b" <<<"$depends"; then
    echo "Depends lacks $lib: $depends"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$(basename "$deb") carries the programs (stripped), their manual pages and completions, the udev rule, the desktop entry and the copyright file, and depends on: $depends"
exit $status
