# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the scripts that build or install the package in a clean Debian 12 root
# (debootstrap minbase), as Debian's own build daemons do. Needs root. The roots are made in a
# work folder and kept there as tarballs, so later runs only unpack a fresh copy:
#   cleanroot_base WORK [ARCH]     sets base_tar: the minbase root (of ARCH, default this
#                                  machine's; another one runs under qemu-user)
#   cleanroot_build WORK CONTROL [HOST-ARCH]
#                                  sets build_tar: the minbase root with build-essential and
#                                  CONTROL's build dependencies, and a user "builder" to build as;
#                                  with HOST-ARCH other than this machine's, a root of this
#                                  machine's to cross-build for HOST-ARCH in: Debian's cross
#                                  toolchain and the Build-Depends of HOST-ARCH (the tools among
#                                  them, Qt's too, of this machine)
#   cleanroot_emulation ARCH       lets this machine run ARCH's programs through qemu-user
#                                  (status 77: its kernel has no binfmt_misc, so it cannot)
#   cleanroot_unpack WORK TAR      sets root: a fresh copy of TAR, with /proc, /dev and a
#                                  /dev/shm of its own mounted
#   cleanroot_remove ROOT          unmounts everything under ROOT, then removes it
#   cleanroot_remove_all           the same for every root made here (for an EXIT trap)
#   in_root ROOT COMMAND...        runs COMMAND in ROOT as root, with a clean environment
# Every mount is made by cleanroot_unpack and undone by cleanroot_remove before the root goes.

cleanroot_suite=bookworm
cleanroot_roots=()

# The mirror of apt's own configuration: sets cleanroot_mirror (empty: none is configured, and
# debootstrap uses its default) and cleanroot_keyring (the source's Signed-By file, or empty).
# The first source of Debian 12 itself is taken (the suite "bookworm", not its -security,
# -updates or -backports), else the first of another Debian release, which carries Debian 12
# as well; only http, https and file URIs, which debootstrap can read.
cleanroot_find_mirror() {
    local list=/etc/apt/sources.list parts=/etc/apt/sources.list.d files=() file
    if command -v apt-config >/dev/null 2>&1; then
        eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
        parts=${parts%/}
    fi
    [ -f "$list" ] && files+=("$list")
    # In name order, as apt reads them; other names apt ignores.
    for file in "$parts"/*; do
        case $file in *.list | *.sources) [ -f "$file" ] && files+=("$file") ;; esac
    done
    cleanroot_mirror=
    cleanroot_keyring=
    [ ${#files[@]} -gt 0 ] || return 0
    local line
    line=$(awk -v suite="$cleanroot_suite" '
        # One candidate per URI and suite: "URI SUITE SIGNED-BY", or a dash for no Signed-By.
        function emit(types, uris, suites, comps, signed, enabled,   u, s, nu, ns, i, j, uri, ok) {
            if (tolower(enabled) == "no" || (" " types " ") !~ / deb /) return
            if ((" " comps " ") !~ / main /) return
            nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
            for (i = 1; i <= nu; i++) {
                uri = u[i]; sub(/\/+$/, "", uri)
                if (uri !~ /^(https?:\/\/|file:\/)/) continue
                for (j = 1; j <= ns; j++) {
                    if (s[j] == "" || s[j] ~ /\//) continue
                    print uri, s[j], (signed == "" ? "-" : signed)
                }
            }
        }
        function flush() {
            if (inpara) emit(f["types"], f["uris"], f["suites"], f["components"], f["signed-by"],
                             f["enabled"])
            delete f; inpara = 0; last = ""
        }
        FNR == 1 { flush(); deb822 = (FILENAME ~ /\.sources$/) }
        deb822 && /^[ \t]*#/ { next }
        deb822 && /^[ \t]*$/ { flush(); next }
        deb822 && /^[ \t]/ { next }     # a continuation, such as a key written inline
        deb822 {
            inpara = 1
            name = tolower($0); sub(/:.*/, "", name)
            value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
            f[name] = value
            next
        }
        !deb822 && $1 == "deb" {
            line = $0; sub(/#.*/, "", line); sub(/^[ \t]*deb[ \t]+/, "", line)
            signed = ""
            if (line ~ /^\[/) {
                opts = substr(line, 2, index(line, "]") - 2)
                line = substr(line, index(line, "]") + 1)
                n = split(opts, o, /[ \t]+/)
                for (k = 1; k <= n; k++) if (o[k] ~ /^signed-by=/) { signed = o[k]; sub(/^[^=]*=/, "", signed) }
            }
            n = split(line, w, /[ \t]+/)
            i = (w[1] == "" ? 2 : 1)
            comps = ""
            for (k = i + 2; k <= n; k++) comps = comps " " w[k]
            emit("deb", w[i], w[i + 1], comps, signed, "")
        }
        END { flush() }' "${files[@]}" | awk -v suite="$cleanroot_suite" '
        # Release names and aliases of Debian itself, not of a distribution built on it.
        function debian(s) { return s ~ /^(oldoldstable|oldstable|stable|testing|unstable|sid|experimental|buster|bullseye|bookworm|trixie|forky|duke)$/ }
        $2 == suite && !first { first = $0 }
        debian($2) && !other { other = $0 }
        END { if (first) print first; else if (other) print other }')
    [ -n "$line" ] || return 0
    read -r cleanroot_mirror _ cleanroot_keyring <<<"$line"
    # debootstrap checks the Release file with gpgv, which reads keyrings, not armoured keys;
    # without one it uses Debian's own.
    case $cleanroot_keyring in -* | *.asc | "") cleanroot_keyring= ;; esac
    [ -f "$cleanroot_keyring" ] || cleanroot_keyring=
    return 0
}

# The mirror found, for messages.
cleanroot_mirror_name() { echo "${cleanroot_mirror:-"debootstrap's default mirror"}"; }

# The mount points at or under $1, deepest first.
cleanroot_mounts_under() {
    awk -v root="$1" '{ gsub(/\\040/, " ", $5) } $5 == root || index($5, root "/") == 1 { print $5 }' \
        /proc/self/mountinfo | sort -r
}

# Stops what still runs inside root $1, unmounts everything under it, and removes it only once
# nothing is mounted there any more.
cleanroot_remove() {
    local root=$1 mnt pid
    [ -n "$root" ] && [ -d "$root" ] || return 0
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
    done
    while read -r mnt; do
        [ -n "$mnt" ] && { umount "$mnt" 2>/dev/null || umount -l "$mnt"; }
    done < <(cleanroot_mounts_under "$root")
    if [ -n "$(cleanroot_mounts_under "$root")" ]; then
        echo "NOT removing $root: still mounted there: $(cleanroot_mounts_under "$root" | tr '\n' ' ')" >&2
        return 1
    fi
    rm -rf --one-file-system "$root"
}

cleanroot_remove_all() {
    local root status=0
    for root in "${cleanroot_roots[@]}"; do cleanroot_remove "$root" || status=1; done
    cleanroot_roots=()
    return $status
}

in_root() {
    local root=$1
    shift
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# A fresh, empty folder for a root in work folder $1: sets root.
cleanroot_new() {
    root=$(mktemp -d "$1/root.XXXXXX")
    # mktemp's 0700 would keep every user but root out of the root's /.
    chmod 755 "$root"
    cleanroot_roots+=("$root")
}

# Turns root $1 into tarball $2 (written aside and moved into place, so a run stopped halfway
# leaves none) and removes the root.
cleanroot_save() {
    local root=$1 tar=$2
    [ -z "$(cleanroot_mounts_under "$root")" ] || { echo "still mounted in $root" >&2; return 1; }
    tar --numeric-owner -cpf "$tar.tmp.$$" -C "$root" . && mv -f "$tar.tmp.$$" "$tar" || return 1
    cleanroot_remove "$root"
}

# Unmounts what cleanroot_unpack mounted in root $1, so it can be saved.
cleanroot_unmount() {
    local mnt
    while read -r mnt; do [ -z "$mnt" ] || umount "$mnt" || return 1; done < <(cleanroot_mounts_under "$1")
}

cleanroot_unpack() {
    local work=$1 tar=$2
    cleanroot_new "$work"
    # Each step is checked here: callers may run this where a failure does not stop them.
    tar --numeric-owner -xpf "$tar" -C "$root" && chmod 755 "$root" &&
        cp -L /etc/resolv.conf "$root/etc/resolv.conf" &&
        mount -t proc proc "$root/proc" &&
        mount --bind /dev "$root/dev" && mount --make-private "$root/dev" &&
        # A /dev/shm of the root's own, so what runs there shares no memory files with the machine.
        mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm" || return 1
    [ "$(cleanroot_mounts_under "$root" | wc -l)" -eq 3 ] \
        || { echo "unexpected mounts in $root: $(cleanroot_mounts_under "$root")" >&2; return 1; }
}

cleanroot_native_arch() { dpkg --print-architecture; }

# qemu's name for a Debian architecture, or nothing where none is known here.
cleanroot_qemu_name() {
    case $1 in
    arm64) echo aarch64 ;;
    armhf) echo arm ;;
    riscv64) echo riscv64 ;;
    esac
}

cleanroot_emulation() {
    local arch=$1 qemu entry
    [ "$arch" = "$(cleanroot_native_arch)" ] && return 0
    qemu=$(cleanroot_qemu_name "$arch")
    [ -n "$qemu" ] || { echo "no emulator known for $arch" >&2; return 1; }
    grep -qw binfmt_misc /proc/filesystems || return 77
    entry=/proc/sys/fs/binfmt_misc/qemu-$qemu
    if [ ! -f /proc/sys/fs/binfmt_misc/register ]; then
        # Machines without systemd (containers, CI runners) leave it unmounted.
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc \
            || { echo "could not mount binfmt_misc" >&2; return 1; }
    fi
    if [ ! -f "$entry" ] || ! grep -qx enabled "$entry"; then
        update-binfmts --enable "qemu-$qemu" >&2 || { echo "update-binfmts could not enable qemu-$qemu" >&2; return 1; }
    fi
    grep -qx enabled "$entry" 2>/dev/null || { echo "qemu-$qemu is not registered in binfmt_misc" >&2; return 1; }
    # The emulator is opened when it is registered ("F"), so programs of ARCH run in a root that
    # does not have it.
    grep -q '^flags: .*F' "$entry" \
        || { echo "qemu-$qemu is registered without the F flag: programs in a root could not find it ($entry)" >&2; return 1; }
}

cleanroot_base() {
    local work=$1 arch=${2:-$(cleanroot_native_arch)} key log root name
    cleanroot_find_mirror
    # A root from another mirror is another root.
    key=$(printf '%s %s' "$cleanroot_mirror" "$cleanroot_keyring" | sha256sum | cut -c1-12)
    name=$cleanroot_suite-minbase
    [ "$arch" = "$(cleanroot_native_arch)" ] || name=$cleanroot_suite-$arch-minbase
    base_tar="$work/$name-$key.tar"
    [ -f "$base_tar" ] && return 0
    # debootstrap runs the new root's own programs in it.
    cleanroot_emulation "$arch" || { echo "this machine cannot run $arch programs" >&2; return 1; }
    echo "-- make a clean $cleanroot_suite $arch root with debootstrap from $(cleanroot_mirror_name) (once; kept as $base_tar)" >&2
    local t=$SECONDS options=(--variant=minbase "--arch=$arch")
    [ -n "$cleanroot_keyring" ] && options+=("--keyring=$cleanroot_keyring")
    log="$work/debootstrap.log"
    cleanroot_new "$work"
    # shellcheck disable=SC2086 # no mirror given: debootstrap's default
    debootstrap "${options[@]}" "$cleanroot_suite" "$root" $cleanroot_mirror >"$log" 2>&1 \
        || { tail -n 20 "$log" >&2; echo "debootstrap failed (log: $log)" >&2; return 1; }
    if [ -n "$cleanroot_keyring" ]; then
        # The root's apt trusts the mirror by the same key as debootstrap did.
        mkdir -p "$root/etc/apt/keyrings" &&
            cp "$cleanroot_keyring" "$root/etc/apt/keyrings/mirror.gpg" &&
            printf 'deb [signed-by=/etc/apt/keyrings/mirror.gpg] %s %s main\n' "$cleanroot_mirror" \
                "$cleanroot_suite" >"$root/etc/apt/sources.list" || return 1
    fi
    # Only the minbase root of the mirror in use is kept (the build root, made from it, follows).
    rm -f "$work/$name"-*.tar
    cleanroot_save "$root" "$base_tar" || return 1
    echo "   in $((SECONDS - t)) s" >&2
}

cleanroot_build() {
    local work=$1 control=$2 host=${3:-$(cleanroot_native_arch)} key log root name cross=()
    cleanroot_base "$work" || return 1
    key=$( (basename "$base_tar"; cat "$control") | sha256sum | cut -c1-12)
    name=$cleanroot_suite-build
    if [ "$host" != "$(cleanroot_native_arch)" ]; then
        name=$cleanroot_suite-cross-$host
        cross=(-a "$host")
    fi
    build_tar="$work/$name-$key.tar"
    [ -f "$build_tar" ] && return 0
    echo "-- install build-essential${cross:+, the $host cross toolchain} and the Build-Depends in a copy (once for this debian/control; kept as $build_tar)" >&2
    local t=$SECONDS
    log="$work/build-root.log"
    [ ${#cross[@]} -eq 0 ] || log="$work/cross-$host-root.log"
    cleanroot_unpack "$work" "$base_tar" || return 1
    mkdir -p "$root/tmp/control/debian" && cp "$control" "$root/tmp/control/debian/control" || return 1
    # What Debian's build daemons put in a root: build-essential, then what debian/control
    # names (apt reads its Build-Depends, -Arch and -Indep, with their build profiles), no
    # recommends. A cross root adds the host architecture to dpkg and its cross toolchain; apt
    # then takes each build dependency that runs at build time (Multi-Arch: foreign, such as
    # cmake or Qt's moc) from this machine's architecture and the rest from the host's.
    { { [ ${#cross[@]} -eq 0 ] || in_root "$root" dpkg --add-architecture "$host"; } &&
        in_root "$root" apt-get update &&
        in_root "$root" apt-get install -y --no-install-recommends build-essential \
            ${cross:+"crossbuild-essential-$host"} &&
        in_root "$root" apt-get build-dep -y --no-install-recommends "${cross[@]}" /tmp/control/ &&
        in_root "$root" apt-get clean &&
        in_root "$root" useradd --create-home --home-dir /build --shell /bin/sh builder; } \
        >"$log" 2>&1 || { tail -n 20 "$log" >&2; echo "setting up the build root failed (log: $log)" >&2; return 1; }
    rm -rf "$root/tmp/control"
    cleanroot_unmount "$root" || return 1
    # Only the newest build root is kept: an older debian/control's is no use any more.
    rm -f "$work/$name"-*.tar
    cleanroot_save "$root" "$build_tar" || return 1
    echo "   in $((SECONDS - t)) s" >&2
}
