#!/usr/bin/env bash
# Builds the static x86-64 Windows libraries that the Windows launcher links,
# from Debian's own source packages at pinned versions, with Debian's mingw-w64:
#   bzip2, zlib, pugixml, libspng, curl (Schannel; HTTP and HTTPS only), libsodium
#   (Ed25519 signature checks), GoogleTest.
#
#   bash scripts/windows-libs.sh [PREFIX]
#
# PREFIX defaults to build/windows-libs/<key>, where the key is a digest of the
# pinned versions and of this script's recipe revision: a prefix that already holds
# the same key is reused as it is. Prints the prefix on its last line of output.
# Adds a deb-src entry for Debian's archive (and runs apt-get update) when the
# system has none; that needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD

# Pinned source versions ("apt-cache showsrc NAME" lists what the archive serves).
# When one is no longer served, replace it with a served version of the same
# Debian release, here only: the key changes, so the libraries are built again.
PINS=(
  "bzip2=1.0.8-5"
  "zlib=1:1.2.13.dfsg-1"
  "pugixml=1.13-0.2"
  "libspng=0.7.3-3"
  "curl=7.88.1-10+deb12u15"
  "libsodium=1.0.18-1+deb12u1"
  "googletest=1.12.1-0.2"
)
# Raise when the way the libraries are built changes (flags, options).
RECIPE=3

TRIPLET=x86_64-w64-mingw32
CC=$TRIPLET-gcc-posix
AR=$TRIPLET-gcc-ar-posix
RANLIB=$TRIPLET-gcc-ranlib-posix
CFLAGS="-O2 -g0"
JOBS=$(nproc)
TOOLCHAIN=$REPO/cmake/mingw-w64-x86_64.cmake

say() { echo "windows-libs: $*" >&2; }
die() { say "$*"; exit 1; }

KEY=$( { printf '%s\n' "${PINS[@]}"; echo "recipe $RECIPE"; $CC -dumpfullversion; } | sha256sum | cut -c1-12)
PREFIX=${1:-build/windows-libs/$KEY}
mkdir -p "$PREFIX"
PREFIX=$(cd "$PREFIX" && pwd)
STAMP=$PREFIX/tarnholt-windows-libs.key

if [[ -f $STAMP && $(cat "$STAMP") == "$KEY" ]]; then
  say "reusing $PREFIX (key $KEY)"
  echo "$PREFIX"
  exit 0
fi

for tool in $CC $AR $RANLIB cmake ninja apt-get dpkg-source autoreconf libtoolize make; do
  command -v "$tool" >/dev/null || die "'$tool' is missing: run 'bash scripts/setup.sh' first"
done

# --- Debian source entry --------------------------------------------------------

has_deb_src() {
  grep -rqsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/
}

# The source versions of NAME that apt knows, one a line (the listing is read
# whole first: a reader that stops early must not fail the pipeline).
served() {
  local listing
  listing=$(apt-cache showsrc "$1" 2>/dev/null || true)
  sed -n 's/^Version: //p' <<<"$listing" | sort -u
}
is_served() {
  local versions
  versions=$(served "$1")
  [[ $'\n'$versions$'\n' == *$'\n'"$2"$'\n'* ]]
}

# Every source needed must be known to apt; adds the deb-src entry first if none
# exists. The entry repeats the system's Debian stanzas (deb822) or lines
# (one-line format) with the source type.
ensure_sources() {
  local missing=() pin name version
  if ! has_deb_src; then
    [[ $(id -u) -eq 0 ]] || die "no deb-src entry in /etc/apt and adding one needs root (run as root once)"
    local entry=/etc/apt/sources.list.d/tarnholt-deb-src.sources
    say "adding Debian's source entry $entry"
    {
      if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
          /etc/apt/sources.list.d/debian.sources
      fi
    } >"$entry.tmp"
    if [[ ! -s $entry.tmp ]] && [[ -f /etc/apt/sources.list ]]; then
      rm -f "$entry.tmp"
      entry=/etc/apt/sources.list.d/tarnholt-deb-src.list
      sed -n 's/^[[:space:]]*deb[[:space:]]\(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list >"$entry.tmp"
    fi
    [[ -s $entry.tmp ]] || { rm -f "$entry.tmp"; die "found no Debian entry in /etc/apt to derive a deb-src entry from"; }
    mv "$entry.tmp" "$entry"
    apt-get update -q >&2
  fi
  for pin in "${PINS[@]}"; do
    name=${pin%%=*}; version=${pin#*=}
    is_served "$name" "$version" || missing+=("$pin")
  done
  if ((${#missing[@]})) && [[ $(id -u) -eq 0 ]]; then
    say "refreshing the package lists for ${missing[*]}"
    apt-get update -q >&2
    missing=()
    for pin in "${PINS[@]}"; do
      name=${pin%%=*}; version=${pin#*=}
      is_served "$name" "$version" || missing+=("$pin")
    done
  fi
  if ((${#missing[@]})); then
    for pin in "${missing[@]}"; do
      name=${pin%%=*}
      say "pinned source $pin is not served by the archive; it serves:" \
        "$(served "$name" | tr '\n' ' ')"
    done
    die "update PINS in scripts/windows-libs.sh to a served version (see README, 'Windows build')"
  fi
}

ensure_sources

# --- Sources -----------------------------------------------------------------

mkdir -p "$REPO/build/windows-libs"
WORK=$(mktemp -d "$REPO/build/windows-libs/work.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
for pin in "${PINS[@]}"; do
  say "fetching source $pin"
  apt-get source -q "$pin" >"$WORK/${pin%%=*}.fetch.log" 2>&1 ||
    {
      cat "$WORK/${pin%%=*}.fetch.log" >&2
      if grep -q '404' "$WORK/${pin%%=*}.fetch.log"; then
        die "pinned source $pin is listed but no longer served (404): pin another version that" \
          "'apt-cache showsrc ${pin%%=*}' lists in PINS of scripts/windows-libs.sh (see README, 'Windows build')"
      fi
      die "apt-get source $pin failed"
    }
done
# The unpacked folder of a source package: NAME-UPSTREAMVERSION.
source_dir() {
  local dir
  dir=$(find "$WORK" -maxdepth 1 -type d -name "$1-*" | head -n1)
  [[ -n $dir ]] || die "apt-get source $1 left no $1-* folder"
  echo "$dir"
}

mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"

# Compiles the C files given (relative to SRC) and archives them as PREFIX/lib/LIB.
archive_c() {
  local src=$1 lib=$2; shift 2
  local objs=() file
  mkdir -p "$WORK/obj-$lib"
  for file in "$@"; do
    $CC $CFLAGS ${EXTRA_CFLAGS:-} -c "$src/$file" -o "$WORK/obj-$lib/$(basename "${file%.c}").o" &
    objs+=("$WORK/obj-$lib/$(basename "${file%.c}").o")
    while (($(jobs -rp | wc -l) >= JOBS)); do wait -n; done
  done
  wait
  for file in "${objs[@]}"; do [[ -f $file ]] || die "compiling for $lib failed ($file)"; done
  rm -f "$PREFIX/lib/$lib"
  $AR rcs "$PREFIX/lib/$lib" "${objs[@]}"
}

cmake_build() {
  local src=$1; shift
  cmake -S "$src" -B "$src/build-windows" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DLAUNCHER_WINDOWS_LIBS="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$src.configure.log" 2>&1 ||
    { tail -n 40 "$src.configure.log" >&2; die "configuring $(basename "$src") failed"; }
  cmake --build "$src/build-windows" -j "$JOBS" >"$src.build.log" 2>&1 ||
    { tail -n 40 "$src.build.log" >&2; die "building $(basename "$src") failed"; }
  cmake --install "$src/build-windows" >/dev/null
}

# bzip2: the library's seven files.
say "building bzip2"
SRC=$(source_dir bzip2)
archive_c "$SRC" libbz2.a blocksort.c huffman.c crctable.c randtable.c compress.c decompress.c bzlib.c
cp "$SRC/bzlib.h" "$PREFIX/include/"

# zlib: Debian's tarball has no Windows makefile; the library is its top-level C files.
say "building zlib"
SRC=$(source_dir zlib)
EXTRA_CFLAGS="-D_LARGEFILE64_SOURCE=1" archive_c "$SRC" libz.a \
  adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
  infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
cp "$SRC/zlib.h" "$SRC/zconf.h" "$PREFIX/include/"
ZLIB_VERSION=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$SRC/zlib.h")
cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=$PREFIX
Name: zlib
Description: zlib compression library (static, Windows)
Version: $ZLIB_VERSION
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF

# pugixml: its own CMake, static, no tests.
say "building pugixml"
cmake_build "$(source_dir pugixml)" -DPUGIXML_BUILD_TESTS=OFF

# libspng: its CMake cannot build only the static library; the library is one C file.
say "building libspng"
SRC=$(source_dir libspng)
EXTRA_CFLAGS="-DSPNG_STATIC -I$PREFIX/include" archive_c "$SRC" libspng.a spng/spng.c
cp "$SRC/spng/spng.h" "$PREFIX/include/"
cat >"$PREFIX/lib/pkgconfig/spng.pc" <<EOF
prefix=$PREFIX
Name: spng
Description: PNG decoding and encoding (static, Windows)
Version: $(sed -n 's/^#define SPNG_VERSION_MAJOR \([0-9]*\)/\1/p' "$SRC/spng/spng.h").$(sed -n 's/^#define SPNG_VERSION_MINOR \([0-9]*\)/\1/p' "$SRC/spng/spng.h").$(sed -n 's/^#define SPNG_VERSION_PATCH \([0-9]*\)/\1/p' "$SRC/spng/spng.h")
Requires.private: zlib
Libs: -L\${prefix}/lib -lspng
Libs.private: -lz
Cflags: -I\${prefix}/include -DSPNG_STATIC
EOF

# curl: Schannel (Windows' TLS and certificate store), HTTP and HTTPS only, zlib for
# compressed replies, no other optional library and no CA file or folder compiled
# in (Schannel uses the system store; tests name a CA bundle at run time).
say "building curl (its configure step takes a few minutes)"
cmake_build "$(source_dir curl)" \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_WOLFSSL=OFF \
  -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_USE_GSSAPI=OFF \
  -DHTTP_ONLY=ON -DENABLE_UNICODE=ON -DCURL_ZLIB=ON \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_MSH3=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DUSE_LIBRTMP=OFF \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
  -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a"

# libsodium, for Ed25519 signature checks: its full build (the minimal one lacks
# the curve point check that trusted keys go through), static. Debian's source carries no generated configure: autogen.sh
# makes it with autotools. No stack protector: it would import a DLL of its own.
say "building libsodium"
SRC=$(source_dir libsodium)
(
  cd "$SRC"
  ./autogen.sh -s >"$SRC.autogen.log" 2>&1 || { tail -n 40 "$SRC.autogen.log" >&2; exit 1; }
  ./configure --host=$TRIPLET --prefix="$PREFIX" --disable-shared --enable-static \
    --disable-pie --disable-ssp \
    CC=$CC AR=$AR RANLIB=$RANLIB CFLAGS="$CFLAGS" >"$SRC.configure.log" 2>&1 ||
    { tail -n 40 "$SRC.configure.log" >&2; exit 1; }
  make -j "$JOBS" -C src/libsodium install >"$SRC.build.log" 2>&1 || { tail -n 40 "$SRC.build.log" >&2; exit 1; }
) || die "building libsodium failed"
rm -f "$PREFIX/lib/libsodium.la"

# GoogleTest, for the unit tests built for Windows.
say "building GoogleTest"
cmake_build "$(source_dir googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF

printf '%s\n' "${PINS[@]}" >"$PREFIX/tarnholt-windows-libs.versions"
echo "$KEY" >"$STAMP"
say "done: $PREFIX (key $KEY)"
echo "$PREFIX"
