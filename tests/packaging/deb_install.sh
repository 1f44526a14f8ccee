#!/usr/bin/env bash
# Installs the .deb with apt into a clean Debian 12 root and runs its programs there as a normal
# user: the dependencies the package declares must be all it needs, and nothing may need root.
# Only root may debootstrap, mount and chroot: for anyone else the test says so and is skipped.
# The clean root (as a tarball) and apt's downloads are kept in the build folder for the next run.
set -euo pipefail
build=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing the package into a clean Debian root needs root (debootstrap, mount, chroot); .ci/run runs this test as root"
  exit 77
fi
command -v debootstrap >/dev/null || { echo "debootstrap is missing: run scripts/deps.sh as root"; exit 1; }

# The mirror apt already uses.
mirror=$(grep -hoE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null |
         awk '{print $2}' | head -n1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
cache=$build/packaging-root
tarball=$cache/bookworm-minbase.tar.gz
mkdir -p "$cache/archives/partial"

work=$(mktemp -d /var/tmp/quilbsl-deb-install.XXXXXX)
root=$work/root
cleanup() {
  set +e
  # Whatever still runs inside the root (a simulator left by a failed step) ends first.
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  sleep 0.2
  for m in var/cache/apt/archives dev/pts dev proc; do
    mountpoint -q "$root/$m" && { umount "$root/$m" || umount -l "$root/$m"; }
  done
  # Never remove anything while a mount is left inside the root.
  if ! findmnt -rn -o TARGET | grep -q "^$root"; then rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT
mkdir -p "$root"

if [ -f "$tarball" ]; then
  tar -C "$root" -xzf "$tarball"
else
  echo "making a clean Debian 12 root from $mirror (once; kept in $cache)"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; exit 1; }
  tar -C "$root" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
fi

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null
cp "$work"/deb/*.deb "$root/tmp/quilbsl.deb"
version=$(dpkg-deb -f "$root/tmp/quilbsl.deb" Version)
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
as_user() { (exec_as_user "$@"); }
exec_as_user() {
  exec chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester LANG=C.UTF-8 \
    QUILBSL_SERVICE_URL=http://127.0.0.1:9/ "$@"
}
fail() { echo "FAILED: $*"; exit 1; }

in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/quilbsl.deb \
  >"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log"; fail "apt-get install of the package"; }
echo "installed with apt: $(in_root dpkg-query -W -f='${Package} ${Version}' quilbsl)"
in_root useradd --create-home tester

for page in quilbsl quilbsl-cli quilbsl-sim; do
  [ -s "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done
[ -f "$root/usr/lib/udev/rules.d/60-quilbsl.rules" ] || fail "no udev rule"

out=$(as_user quilbsl-cli --help) || fail "quilbsl-cli --help"
grep -q "update" <<<"$out" || fail "quilbsl-cli --help says nothing of update: $out"
# Name and version, from both programs; the window's without any display.
out=$(as_user quilbsl-cli --version) || fail "quilbsl-cli --version"
[ "$out" = "quilbsl-cli $version" ] || fail "quilbsl-cli --version: $out"
out=$(as_user quilbsl --version) || fail "quilbsl --version: $out"
[ "$out" = "quilbsl $version" ] || fail "quilbsl --version: $out"
out=$(as_user quilbsl --help) || fail "quilbsl --help: $out"
grep -q -- "--version" <<<"$out" || fail "quilbsl --help: $out"
# Completion of a subcommand, in bash as the user has it.
complete_cli() {
  as_user bash -c 'source /usr/share/bash-completion/completions/quilbsl-cli
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quilbsl_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
}
out=$(complete_cli quilbsl-cli pro) || fail "completion: $out"
[ "$out" = "probe" ] || fail "quilbsl-cli pro<Tab> gives: $out"

# A simulator run by the user, announced where the user's port list looks, and one exchange with it.
exec_as_user quilbsl-sim --type KT30 --version 2.02 --strict >"$root/tmp/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q "announced as" "$root/tmp/sim.out" && break; sleep 0.1; done
grep -q "announced as" "$root/tmp/sim.out" || { cat "$root/tmp/sim.out"; fail "quilbsl-sim did not start"; }
ports=$(as_user quilbsl-cli ports) || fail "quilbsl-cli ports: $ports"
grep -q "Simulated Kt30" <<<"$ports" || fail "quilbsl-cli ports does not list the simulator: $ports"
out=$(complete_cli quilbsl-cli probe --port "") || fail "completion of --port: $out"
grep -q 'Simulated\\ Kt30$' <<<"$out" || fail "quilbsl-cli probe --port <Tab> does not offer the simulator: $out"
pty=$(grep -o '/dev/pts/[0-9]*' "$root/tmp/sim.out" | head -n1)
answer=$(as_user quilbsl-cli exchange --port "$pty" "get -ver" 2>&1) || fail "quilbsl-cli exchange: $answer"
grep -q "2.02" <<<"$answer" || fail "quilbsl-cli exchange: $answer"
# Twice: the port must be free again for a normal user after the first close.
answer=$(as_user quilbsl-cli exchange --port "$pty" "get -ver" 2>&1) || fail "second quilbsl-cli exchange: $answer"
kill "$sim"
wait "$sim" 2>/dev/null || true
! grep -q "protocol violation" "$root/tmp/sim.out" || { cat "$root/tmp/sim.out"; fail "quilbsl-cli broke the protocol"; }

# The window starts and keeps running until it is stopped.
set +e
as_user env QT_QPA_PLATFORM=offscreen timeout 5 quilbsl >"$work/window.log" 2>&1
rc=$?
set -e
[ $rc -eq 124 ] || { cat "$work/window.log"; fail "the window ended by itself (status $rc)"; }

echo "the package installs with apt on a clean Debian 12; quilbsl-cli, quilbsl-sim and the window run from it as a normal user"
