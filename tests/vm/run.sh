#!/usr/bin/env bash
# The wake helper in virtual machines that really suspend to RAM and wake up by the clock's alarm.
#
#   tests/vm/run.sh STATIC_WAKE_HELPER CACHE_DIRECTORY [--sequential] [CASE...]
#
# Boots the Debian release's own kernel in QEMU without KVM, with a small initramfs (busybox and the
# helper, linked statically) whose /init is tests/vm/init, and runs the cases of tests/vm/wake-cases there: the helper
# as root wakes the machine 30 s before the moment; as an ordinary user it exits 3 with one line; a moment
# less than 30 s away ends it at once; its parent's death ends it. The machines run at once unless
# --sequential is given; one machine takes about 12 s of a core and 30 to 60 s.
#
# The kernel comes from the package that linux-image-amd64 names (linux-image-6.1.*-amd64 on Debian 12,
# linux-image-6.12.*-amd64 on Debian 13),
# fetched once with `apt-get download` and kept in CACHE_DIRECTORY, with the initramfs, which is made again
# only when the helper, busybox or /init change. Without the package archive (no network) that first
# download fails, and so does this test, saying so: nothing else here can stand in for a real kernel.
# Needs no root, except that a machine whose package lists are empty has them fetched (apt-get update).

set -u

if [ $# -lt 2 ] || [ ! -x "$1" ]; then
    echo "usage: $0 STATIC_WAKE_HELPER CACHE_DIRECTORY [--sequential] [CASE...]" >&2
    exit 2
fi
HELPER=$(realpath "$1")
CACHE=$2
shift 2
HERE=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$CACHE" || exit 1
CACHE=$(realpath "$CACHE")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorvo-vm.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL $*" >&2
    exit 1
}

# ---- The kernel -------------------------------------------------------------------------------------------
# kernel_package prints the name of the kernel package linux-image-amd64 depends on, from the package lists.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n 1
}

kernel=$(find "$CACHE" -maxdepth 1 -name 'vmlinuz-[0-9]*-amd64' | sort -V | tail -n 1)
if [ -z "$kernel" ]; then
    package=$(kernel_package)
    if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq >"$WORK/update.log" 2>&1
        package=$(kernel_package)
    fi
    [ -n "$package" ] || fail "the package lists name no kernel package for linux-image-amd64; run \
apt-get update as root (the test boots the release's own kernel)"
    echo "fetching $package (once; it is kept in $CACHE)"
    if ! (cd "$WORK" && apt-get download "$package") >"$WORK/download.log" 2>&1; then
        sed 's/^/  | /' "$WORK/download.log" >&2
        fail "cannot download Debian's kernel package $package: the package archive cannot be reached (no \
network?). The test boots that kernel; it needs the archive once, until $CACHE holds the kernel."
    fi
    dpkg-deb -x "$WORK"/"$package"_*.deb "$WORK/kernel" || fail "cannot unpack $package"
    image=$(find "$WORK/kernel/boot" -maxdepth 1 -name 'vmlinuz-*' | head -n 1)
    [ -n "$image" ] || fail "$package holds no boot/vmlinuz-*"
    kernel=$CACHE/$(basename "$image")
    { cp "$image" "$kernel.part" && mv "$kernel.part" "$kernel"; } || fail "cannot keep the kernel in $CACHE"
    rm -rf "$WORK/kernel" "$WORK"/*.deb
fi

# ---- The initramfs ----------------------------------------------------------------------------------------
busybox=$(command -v busybox) || fail "busybox is missing: install busybox-static"
key=$(cat "$HERE/init" "$busybox" "$HELPER" "$0" | sha256sum | cut -c1-16)
initrd=$CACHE/initramfs-$key.cpio.gz
if [ ! -f "$initrd" ]; then
    root=$WORK/root
    mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp}
    cp "$busybox" "$root/bin/busybox"
    cp "$HELPER" "$root/bin/zorvo-alarm-clock-wake"
    cp "$HERE/init" "$root/init"
    chmod 755 "$root/init" "$root/bin/busybox" "$root/bin/zorvo-alarm-clock-wake"
    printf '%s\n' 'root:x:0:0:root:/:/bin/sh' 'nobody:x:65534:65534:nobody:/:/bin/sh' >"$root/etc/passwd"
    printf '%s\n' 'root:x:0:' 'nogroup:x:65534:' >"$root/etc/group"
    (cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null) | gzip -1 >"$WORK/initrd" ||
        fail "cannot make the initramfs"
    rm -f "$CACHE"/initramfs-*.cpio.gz
    mv "$WORK/initrd" "$initrd"
fi

exec "$HERE/wake-cases" --kernel "$kernel" --initrd "$initrd" --logs "$CACHE/logs" "$@"
