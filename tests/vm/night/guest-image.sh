#!/usr/bin/env bash
# Makes, or finds in the cache, the Debian guest that the night cases run in: the host's own release built
# with mmdebstrap from Debian's packages, booted with systemd (logind, udev and the system bus), with an X
# server, the tools that look at windows, and the libraries that the program under test links.
#
#   tests/vm/night/guest-image.sh PROGRAM CACHE_DIRECTORY
#
# Prints three lines: the kernel, its initramfs and the root file system image (ext4), all in
# CACHE_DIRECTORY/guest-KEY/. The key is made from this script, the release and the package list, which
# comes from the libraries that PROGRAM links (dpkg -S), so a rebuilt program reuses the guest and a new
# library makes a new one. The program itself is not in the image: each machine is given it on a disk of
# its own. Building the guest needs root and Debian's package archive (once, until the cache holds it).
set -euo pipefail

if [ $# -ne 2 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PROGRAM CACHE_DIRECTORY" >&2
    exit 2
fi
program=$1
mkdir -p "$2"
cache=$(realpath "$2")
fail() {
    echo "FAIL $*" >&2
    exit 1
}

codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release | tr -d '"')
[ -n "$codename" ] || fail "/etc/os-release names no release (VERSION_CODENAME): the guest is the host's release"

# owner PATH: the package that holds a library, whichever of its merged-/usr names dpkg knows it by.
owner() {
    local path
    for path in "$1" "$(realpath "$1")" "/usr${1#/usr}" "${1#/usr}"; do
        dpkg-query -S "$path" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
    done
    return 1
}

# What the guest needs besides the program's libraries: systemd as init, with logind, udev (which tags the
# lid as a power switch for logind) and the system bus; the kernel (its initramfs finds the root disk); an X
# server and the tools that look at and click windows; setcap for the wake helper; Qt's X11 platform plugin
# and the fonts the window was designed with, which no library link names.
packages=(systemd-sysv dbus udev kmod linux-image-amd64 initramfs-tools xvfb xdotool x11-utils libcap2-bin
    procps qt6-qpa-plugins fonts-liberation2)
while read -r library; do
    package=$(owner "$library") || fail "no package holds $library, which the program links"
    packages+=("$package")
done < <(ldd "$program" | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p')
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

key=$( (
    cat "$0"
    echo "$codename"
    printf '%s\n' "${packages[@]}"
) | sha256sum | cut -c1-16)
guest=$cache/guest-$key
# Two runs at once (a test run and one by hand) make the guest once.
exec 9>"$cache/guest.lock"
flock 9
if [ ! -f "$guest/root.img" ]; then
    [ "$(id -u)" -eq 0 ] || fail "making the guest system needs root (mmdebstrap), once, until $cache holds it"
    command -v mmdebstrap >/dev/null || fail "mmdebstrap is missing: install mmdebstrap"
    work=$(mktemp -d "$cache/guest-work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    # The host's own Debian sources when it has them in the installer's file, Debian's mirror otherwise.
    sources=()
    [ -f /etc/apt/sources.list.d/debian.sources ] && sources=(/etc/apt/sources.list.d/debian.sources)
    echo "making the $codename guest (once; it is kept in $guest)" >&2
    include=$(
        IFS=,
        echo "${packages[*]}"
    )
    # The initramfs needs only what finds the root disk: a smaller one boots much faster without KVM.
    # shellcheck disable=SC2016 # mmdebstrap gives the hook the new system's folder as $1
    setup='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d" &&
        echo MODULES=list >"$1/etc/initramfs-tools/conf.d/zorvo-night" &&
        printf "%s\n" virtio_pci virtio_blk ext4 >"$1/usr/share/initramfs-tools/modules.d/zorvo-night"'
    if ! mmdebstrap --variant=apt --include="$include" --setup-hook="$setup" "$codename" "$work/root" \
        "${sources[@]}" \
        >"$work/mmdebstrap.log" 2>&1; then
        tail -n 30 "$work/mmdebstrap.log" | sed 's/^/  | /' >&2
        fail "mmdebstrap could not make the $codename guest (no network, or a package missing?)"
    fi
    root=$work/root
    # The agent comes from the machine's second disk, so that the cases can change without a new guest.
    cat >"$root/etc/systemd/system/zorvo-night-agent.service" <<'EOT'
[Unit]
Description=The night cases' agent, on the machine's second serial port
After=systemd-logind.service dbus.service systemd-udevd.service

[Service]
ExecStart=/bin/sh -c 'mkdir -p /mnt/cases && mount -o ro /dev/vdb /mnt/cases && exec /mnt/cases/agent'

[Install]
WantedBy=multi-user.target
EOT
    mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
    ln -s /etc/systemd/system/zorvo-night-agent.service \
        "$root/etc/systemd/system/multi-user.target.wants/zorvo-night-agent.service"
    echo night >"$root/etc/hostname"
    passwd --root "$root" -d root >/dev/null
    # Nothing of the package archive's upkeep runs in a machine that lives for minutes.
    rm -f "$root"/etc/systemd/system/timers.target.wants/*
    kernel=$(find "$root/boot" -maxdepth 1 -name 'vmlinuz-*' | sort -V | tail -n 1)
    initrd=$(find "$root/boot" -maxdepth 1 -name 'initrd.img-*' | sort -V | tail -n 1)
    if [ -z "$kernel" ] || [ -z "$initrd" ]; then
        fail "the guest has no kernel or no initramfs in /boot"
    fi
    mkdir -p "$work/out"
    cp "$kernel" "$work/out/vmlinuz"
    cp "$initrd" "$work/out/initrd.img"
    chmod 644 "$work/out/vmlinuz" "$work/out/initrd.img"
    # Room for what the machine writes, in a copy of its own: each machine runs on a snapshot.
    size=$(($(du -sm "$root" | cut -f1) + 512))
    mke2fs -q -t ext4 -L root -d "$root" "$work/out/root.img" "${size}M" >/dev/null || fail "cannot make the root image"
    rm -rf "$cache"/guest-[0-9a-f]*
    mv "$work/out" "$guest"
fi
printf '%s\n' "$guest/vmlinuz" "$guest/initrd.img" "$guest/root.img"
