# Shell functions for the scripts that work in a fresh minimal Debian
# system of a release (scripts/test-release, scripts/build-deb,
# scripts/check-reproducible, scripts/try-deb); sourced, not run.
#
# A script calls run_isolated SCRIPT NAME ARGS... from its main part: it
# makes a work directory in ${TMPDIR:-/var/tmp}, runs SCRIPT --inside WORK
# ARGS... as the first process of mount, process and host-name namespaces
# of its own, and removes the work directory afterwards, also when the run
# fails or is interrupted. What the run mounts is never seen outside it, and
# whatever it started ends with it. Inside, make_system makes the system.

# The Debian archive this machine's apt reads (not its security archive).
host_mirror() {
  apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Identifier: Packages' 2>/dev/null | head -n 1
}

# The part of this machine's apt settings that reaching the same mirror
# takes: a mirror that serves a snapshot has Release files past their
# Valid-Until date, and a proxy may stand in the way.
host_apt_settings() {
  apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' || true
}

# Says what a script needs before it starts: root, debootstrap, a mirror.
# Sets MIRROR.
need_system_tools() {
  name=$1
  if [ "$(id -u)" -ne 0 ]; then
    echo "$name: needs root (debootstrap, chroot, mount)" >&2
    exit 2
  fi
  MIRROR=${KORVEX_MIRROR:-$(host_mirror)}
  if [ -z "$MIRROR" ]; then
    echo "$name: no Debian mirror in apt's sources (apt-get update first, or set KORVEX_MIRROR)" >&2
    exit 2
  fi
  if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
}

# Whether RELEASE is one the scripts can make.
known_release() {
  case $1 in
    bookworm | trixie | forky | sid) return 0 ;;
    *) return 1 ;;
  esac
}

# make_system RELEASE ROOT MIRROR: a minimal system of RELEASE in ROOT, with
# this machine's apt settings for the mirror, the hosts file of any
# installed system, and /proc, /dev and /dev/shm mounted.
make_system() {
  release=$1 root=$2 mirror=$3
  script=/usr/share/debootstrap/scripts/$release
  # Every release after bookworm is made as sid is; debootstrap may be
  # older than the release.
  [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
  echo "debootstrap $release from $mirror" >&2
  debootstrap --variant=minbase "$release" "$root" "$mirror" "$script" >"$root.debootstrap.log" 2>&1 || {
    tail -n 20 "$root.debootstrap.log" >&2
    exit 1
  }
  rm -f "$root.debootstrap.log"

  host_apt_settings >"$root/etc/apt/apt.conf.d/90korvex-host"
  # What every installed Debian system has, and a minimal one lacks.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\nff02::1\t\tip6-allnodes\nff02::2\t\tip6-allrouters\n' \
    >"$root/etc/hosts"

  # The root a mount point of its own, as on any system: tests that mount
  # a small file system in a namespace of their own make it private first.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
}

# in_system ROOT COMMAND: runs the shell command as root in the system, with
# a clean environment.
in_system() {
  chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CI:+CI="$CI"} /bin/sh -c "$2"
}

# as_user ROOT USER COMMAND: the same as an ordinary user, in its home.
as_user() {
  chroot --userspec="$2:$2" "$1" /usr/bin/env -i HOME="/home/$2" USER="$2" LOGNAME="$2" LANG=C.UTF-8 \
    PATH=/usr/local/bin:/usr/bin:/bin /bin/sh -c "cd && $3"
}

# apt_install ROOT PACKAGES...: installs them in the system, quietly.
apt_install() {
  root=$1
  shift
  in_system "$root" "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $* >/dev/null"
}

# run_isolated SCRIPT NAME ARGS...: see above. Exits with the status of the
# run.
run_isolated() {
  script=$1 name=$2
  shift 2
  work=$(mktemp -d "${TMPDIR:-/var/tmp}/korvex-$name.XXXXXX")
  child=""
  # The namespace's mounts end with its last process, so the tree left
  # here holds no mount point: removing it never reaches the machine's own
  # /dev or /proc. unshare waits out SIGTERM and SIGINT; killed, it takes
  # the whole namespace with it.
  cleanup() {
    if [ -n "$child" ]; then
      kill -KILL "$child" 2>/dev/null || true
      wait "$child" 2>/dev/null || true
    fi
    for _ in 1 2 3; do
      rm -rf --one-file-system "$work" 2>/dev/null && break
      sleep 1
    done
  }
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  # --kill-child: when unshare ends, the namespace's first process is
  # killed, and with it every process of the namespace.
  unshare --pid --fork --kill-child --mount-proc --uts --propagation private \
    "$script" --inside "$work" "$@" &
  child=$!
  status=0
  wait "$child" || status=$?
  child=""
  exit "$status"
}

# The Debian version of the committed source (HEAD's debian/changelog) and
# the upstream version in it.
committed_version() {
  git show HEAD:debian/changelog | sed -n '1s/^korvex (\([^)]*\)).*/\1/p'
}

# What the packages built for RELEASE append to the version, so that each
# release's build sorts below the next release's and below Debian's own.
release_suffix() {
  case $1 in
    bookworm) echo "~deb12" ;;
    trixie) echo "~deb13" ;;
    forky) echo "~deb14" ;;
    *) echo "" ;;
  esac
}

# A system ready to build the packages in: the tools of a Debian build and
# the user builder, who builds as Debian's build daemons do, without root.
prepare_build_system() {
  root=$1
  apt_install "$root" build-essential dpkg-dev
  in_system "$root" 'useradd --create-home --shell /bin/sh builder'
}

# source_into ROOT DIR RELEASE: the source package of HEAD in DIR of the
# system: the original tarball (git archive of HEAD, the same for every
# release) and the tree unpacked beside it, its changelog with an entry for
# RELEASE on top (signed as the newest entry and dated a second after it,
# so that the packages' time stamps stay those of the release). Sets
# SOURCE_DIR (in the system).
source_into() {
  root=$1 dir=$2 release=$3
  version=$(committed_version)
  upstream=${version%-*}
  SOURCE_DIR=$dir/korvex-$upstream
  mkdir -p "$root$dir"
  # Directories 0755 and files 0644 (git archive makes them group-writable
  # by default, which the demo refuses in a tree root unpacks).
  git -c tar.umask=0022 archive --format=tar --prefix="korvex-$upstream/" HEAD | xz -6 -T1 >"$root$dir/korvex_$upstream.orig.tar.xz"
  tar -xJf "$root$dir/korvex_$upstream.orig.tar.xz" -C "$root$dir"
  suffix=$(release_suffix "$release")
  if [ -n "$suffix" ]; then
    changelog=$root$SOURCE_DIR/debian/changelog
    signature=$(grep -m 1 '^ -- ' "$changelog")
    # A second after the newest entry: later, as a new entry must be, and
    # the same whenever it is built.
    dated=$(date -u -d "${signature#*>  }" +%s)
    {
      printf 'korvex (%s%s) %s; urgency=medium\n\n' "$version" "$suffix" "$release"
      printf '  * Built for %s.\n\n%s>  %s\n\n' "$release" "${signature%%>  *}" "$(LC_ALL=C date -u -R -d "@$((dated + 1))")"
      cat "$changelog"
    } >"$changelog.new"
    mv "$changelog.new" "$changelog"
  fi
  in_system "$root" "chown -R builder: '$dir'"
}

# build_packages ROOT DEB_BUILD_OPTIONS: installs what the source in
# SOURCE_DIR needs to build (under the build profiles those options name)
# and builds it as builder: dpkg-buildpackage -us -uc, its output in
# SOURCE_DIR/../build.log.
build_packages() {
  root=$1 options=$2
  profiles=""
  case " $options " in *" nocheck "*) profiles="-Pnocheck" ;; esac
  echo "apt-get build-dep $profiles" >&2
  in_system "$root" "cd '$SOURCE_DIR' && apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq $profiles --no-install-recommends ./ >/dev/null"
  echo "dpkg-buildpackage in $SOURCE_DIR (DEB_BUILD_OPTIONS=$options) on $(hostname)" >&2
  as_user "$root" builder "cd '$SOURCE_DIR' && DEB_BUILD_OPTIONS='$options' dpkg-buildpackage -us -uc $profiles >../build.log 2>&1" || {
    tail -n 60 "$root$SOURCE_DIR/../build.log" >&2
    return 1
  }
}
