#!/usr/bin/env bash
# Installs what the Windows build needs and builds its third-party libraries for Windows:
# the mingw-w64 cross compiler (posix threads, for std::thread), Wine for the tests, NSIS
# for the setup program, and zlib, libpng, libogg, libvorbis and Irrlicht (Direct3D 9 driver) from Debian's source
# packages. The system's apt configuration is left alone: the source lists live in a
# private directory, with bookworm's release, updates and security pockets.
#
# tools/windows-libs.lock names the exact source package of each library (version and
# the SHA-256 of its .dsc, which carries the digests of the tarballs): every machine
# builds the same bytes, and a security update comes in only through a new lock
#   tools/setup-windows.sh --update-lock    (writes the newest the archive offers)
# which is then committed. Each library is built once into a cache outside the work tree,
# keyed by its version, the recipe below and the cross compiler's version, so fresh
# clones reuse it.
#
# Prints the library prefixes (one per line) for the CMake configuration.
set -euo pipefail

recipe=1   # raise when a build recipe below changes
cache=${LUNMERE_WIN_CACHE:-/var/cache/lunmere-win}
lock_file=$(cd "$(dirname "$0")" && pwd)/windows-libs.lock
libraries=(zlib libpng1.6 libogg libvorbis irrlicht)
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine64 zip nsis xvfb x11-utils xdotool imagemagick libxml2-utils)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup-windows: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt with a private deb-src list, private package lists and a private download cache.
apt_dir=$cache/apt-bookworm
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
             -o APT::Sandbox::User=root)
apt_private() { apt-get "${apt_options[@]}" "$@"; }

prepare_private_apt() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  cat >"$apt_dir/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
  ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1 || apt_private -qq update >&2
}

# The versions of a source package the lists offer, newest first.
offered_versions() {
  apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -Vr -u
}

# True when the source package version can be fetched (a mirror may list a version whose
# files it does not carry).
fetchable() {
  local work status=0
  work=$(mktemp -d "${TMPDIR:-/tmp}/lunmere-win-fetch.XXXXXX")
  (cd "$work" && apt_private -qq source --download-only "$1=$2" >/dev/null 2>&1) || status=1
  rm -rf "$work"
  return $status
}

# The SHA-256 of a source package version's .dsc as the (signed) lists give it; empty when
# the lists do not have that version.
listed_dsc_digest() {
  apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>/dev/null |
    awk -v version="$2" '
      /^Package: / { in_version = 0 }
      $1 == "Version:" { in_version = ($2 == version) }
      $1 == "Checksums-Sha256:" { sums = 1; next }
      /^[^ ]/ { sums = 0 }
      in_version && sums && $3 ~ /\.dsc$/ { print $1; exit }'
}

# Reads the lock into versions[] and digests[].
read_lock() {
  [ -f "$lock_file" ] || { echo "setup-windows: no $lock_file (run with --update-lock)" >&2; exit 1; }
  local package version digest
  while read -r package version digest; do
    case $package in ''|'#'*) continue ;; esac
    versions[$package]=$version
    digests[$package]=$digest
  done <"$lock_file"
  for package in "${libraries[@]}"; do
    [ -n "${versions[$package]:-}" ] || { echo "setup-windows: $package is not in $lock_file" >&2; exit 1; }
  done
}

# Writes the lock with the newest version of each library the archive offers and serves.
update_lock() {
  apt_private -qq update >&2
  local package version digest chosen
  {
    echo "# The Windows build's third-party sources (tools/setup-windows.sh --update-lock):"
    echo "# source package, Debian version, SHA-256 of its .dsc."
    for package in "${libraries[@]}"; do
      chosen=""
      for version in $(offered_versions "$package"); do
        if fetchable "$package" "$version"; then
          chosen=$version
          break
        fi
        echo "setup-windows: $package $version is listed but its source cannot be fetched" >&2
      done
      digest=$(listed_dsc_digest "$package" "$chosen")
      [ -n "$chosen" ] && [ -n "$digest" ] || { echo "setup-windows: no source package $package" >&2; exit 1; }
      echo "$package $chosen $digest"
    done
  } >"$lock_file.new"
  mv "$lock_file.new" "$lock_file"
  echo "setup-windows: wrote $lock_file" >&2
}

# Checks that the lists offer each locked version with the locked digest; reads the lists
# again once when they do not (they may predate the lock).
check_lock_against_lists() {
  local package refreshed=0
  for package in "${libraries[@]}"; do
    local listed
    listed=$(listed_dsc_digest "$package" "${versions[$package]}")
    if [ -z "$listed" ] && [ $refreshed = 0 ]; then
      apt_private -qq update >&2
      refreshed=1
      listed=$(listed_dsc_digest "$package" "${versions[$package]}")
    fi
    if [ -z "$listed" ]; then
      echo "setup-windows: the archive no longer offers $package ${versions[$package]} (a newer" \
           "security update replaced it?): run tools/setup-windows.sh --update-lock and commit" \
           "the lock" >&2
      exit 1
    fi
    if [ "$listed" != "${digests[$package]}" ]; then
      echo "setup-windows: $package ${versions[$package]} in the archive is not the locked" \
           "source (.dsc $listed, locked ${digests[$package]})" >&2
      exit 1
    fi
  done
}

# Unpacks the locked source package (patches applied) into $work/<pkg>; prints the folder.
unpack_source() {
  local package=$1 work=$2
  mkdir -p "$work/dl"
  if ! (cd "$work/dl" && apt_private -qq source --download-only "$package=${versions[$package]}" >&2); then
    echo "setup-windows: cannot fetch $package ${versions[$package]}" >&2
    return 1
  fi
  local dsc
  dsc=$(ls "$work"/dl/*.dsc)
  if [ "$(sha256sum "$dsc" | cut -d' ' -f1)" != "${digests[$package]}" ]; then
    echo "setup-windows: $(basename "$dsc") is not the locked source" >&2
    return 1
  fi
  # dpkg-source checks the tarballs against the digests in the .dsc.
  (cd "$work" && dpkg-source -x "$dsc" "$package" >&2)
  echo "$work/$package"
}

# Compiles the C files given into lib/<name>.a under the prefix.
compile_c_library() {
  local prefix=$1 name=$2 flags=$3; shift 3
  local objects=()
  mkdir -p "$prefix/lib" "$prefix/obj-$name"
  for source in "$@"; do
    local object="$prefix/obj-$name/$(basename "${source%.c}").o"
    # shellcheck disable=SC2086
    $cc -O2 $flags -c "$source" -o "$object"
    objects+=("$object")
  done
  $host-ar rcs "$prefix/lib/lib$name.a" "${objects[@]}"
  rm -rf "$prefix/obj-$name"
}

build_zlib() {
  local source=$1 prefix=$2
  (cd "$source" && compile_c_library "$prefix" z "" adler32.c compress.c crc32.c deflate.c \
     gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c \
     uncompr.c zutil.c)
  mkdir -p "$prefix/include" && cp "$source"/zlib.h "$source"/zconf.h "$prefix/include/"
}

build_libpng() {
  local source=$1 prefix=$2
  cp "$source/scripts/pnglibconf.h.prebuilt" "$source/pnglibconf.h"
  (cd "$source" && compile_c_library "$prefix" png "-I$cache/$(key zlib)/include" png.c \
     pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c \
     pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
  mkdir -p "$prefix/include" && cp "$source"/png.h "$source"/pngconf.h "$source"/pnglibconf.h "$prefix/include/"
}

build_libogg() {
  local source=$1 prefix=$2
  sed -e 's/@INCLUDE_INTTYPES_H@/0/;s/@INCLUDE_STDINT_H@/1/;s/@INCLUDE_SYS_TYPES_H@/0/' \
      -e 's/@SIZE16@/int16_t/;s/@USIZE16@/uint16_t/;s/@SIZE32@/int32_t/;s/@USIZE32@/uint32_t/' \
      -e 's/@SIZE64@/int64_t/;s/@USIZE64@/uint64_t/' \
      "$source/include/ogg/config_types.h.in" >"$source/include/ogg/config_types.h"
  (cd "$source" && compile_c_library "$prefix" ogg "-Iinclude" src/bitwise.c src/framing.c)
  mkdir -p "$prefix/include/ogg" && cp "$source"/include/ogg/*.h "$prefix/include/ogg/"
}

build_libvorbis() {
  local source=$1 prefix=$2
  local flags="-Iinclude -Ilib -I$cache/$(key libogg)/include -Wno-unused"
  (cd "$source" && compile_c_library "$prefix" vorbis "$flags" lib/analysis.c lib/bitrate.c \
     lib/block.c lib/codebook.c lib/envelope.c lib/floor0.c lib/floor1.c lib/info.c \
     lib/lookup.c lib/lpc.c lib/lsp.c lib/mapping0.c lib/mdct.c lib/psy.c lib/registry.c \
     lib/res0.c lib/sharedbook.c lib/smallft.c lib/synthesis.c lib/window.c &&
   compile_c_library "$prefix" vorbisfile "$flags" lib/vorbisfile.c)
  mkdir -p "$prefix/include/vorbis" && cp "$source"/include/vorbis/*.h "$prefix/include/vorbis/"
}

# Irrlicht as a static library with the Direct3D 9 driver only. The driver finds D3DX at
# run time (the shader stubs LoadLibrary d3dx9_43.dll and log when it is absent), so the
# library imports no D3DX; the scene uses only fixed-function materials.
build_irrlicht() {
  local source=$1 prefix=$2
  local defines="-D_IRR_STATIC_LIB_ -DIRR_COMPILE_WITH_DX9_DEV_PACK -D_WIN32 -DWIN32 -D_WINDOWS \
    -DNO_IRR_COMPILE_WITH_DIRECTINPUT_JOYSTICK_ -DNO_IRR_COMPILE_WITH_OPENGL_ \
    -DNO_IRR_COMPILE_WITH_SOFTWARE_ -DNO_IRR_COMPILE_WITH_BURNINGSVIDEO_ \
    -DNO_IRR_COMPILE_WITH_LIBJPEG_ -DNO_IRR_COMPILE_WITH_BZIP2_ -DNDEBUG"
  local includes="-I../../include -I$cache/$(key libpng1.6)/include -I$cache/$(key zlib)/include"
  (cd "$source/source/Irrlicht" &&
   make -s -j"$(nproc)" CXX="$cxx" CC="$cc" AR="$host-ar" \
        CPPFLAGS="$includes $defines" \
        CXXFLAGS="-O2 -pipe -fno-exceptions -fstrict-aliasing -w" \
        CFLAGS="-O2 -pipe -w" libIrrlicht.a >&2)
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$source/source/Irrlicht/libIrrlicht.a" "$prefix/lib/"
  cp "$source"/include/*.h "$prefix/include/"
}

declare -A versions digests
compiler=""
key() {
  local v=${versions[$1]}
  echo "$1-${v//:/_}-r$recipe-gcc${compiler//:/_}"
}

build_cached() {
  local package=$1 builder=$2
  local prefix="$cache/$(key "$package")"
  if [ -f "$prefix/.done" ]; then
    echo "$prefix"
    return
  fi
  echo "setup-windows: building $package ${versions[$package]} for Windows" >&2
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/lunmere-win-$package.XXXXXX")
  rm -rf "$prefix"
  local source
  source=$(unpack_source "$package" "$work")
  $builder "$source" "$prefix"
  touch "$prefix/.done"
  rm -rf "$work"
  echo "$prefix"
}

install_packages
mkdir -p "$cache"
prepare_private_apt
if [ "${1:-}" = "--update-lock" ]; then
  update_lock
  exit 0
fi
read_lock
check_lock_against_lists
# The compiler's Debian version: a new build of it (a security fix in its run-time, say)
# builds the libraries again.
compiler=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)
build_cached zlib build_zlib
build_cached libpng1.6 build_libpng
build_cached libogg build_libogg
build_cached libvorbis build_libvorbis
build_cached irrlicht build_irrlicht
