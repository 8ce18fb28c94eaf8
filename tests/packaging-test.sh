#!/bin/sh
# Installs a build tree to a fresh prefix and uses it as an outside project
# would: the example through find_package(Durmel), and a one-line program
# through pkg-config when it is there.
#   packaging-test.sh BUILD_DIR EXAMPLES_DIR CXX LIBDIR
set -eu
build=$1 examples=$2 cxx=$3 libdir=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$examples" -B "$tmp/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$tmp/example" >/dev/null
# No LD_LIBRARY_PATH: the build RPATH of the example and libdurmel's own
# RPATH must find the installed libraries.
out=$("$tmp/example/minimal-host")
echo "$out"
echo "$out" | grep -qx 'VLAN 10 Ethernet1 via Port-Channel1'

if ! command -v pkg-config >/dev/null; then
  echo "pkg-config is not installed; durmel.pc not checked"
  exit 0
fi
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
echo '#include "derivation/Root.h"
int main() { return Durmel::rootFactory("durmel") ? 0 : 1; }' > "$tmp/one.cpp"
# shellcheck disable=SC2046  # the flags are meant to be split
"$cxx" "$tmp/one.cpp" -o "$tmp/one" $(pkg-config --cflags --libs durmel)
LD_LIBRARY_PATH="$prefix/$libdir" "$tmp/one"
echo "pkg-config durmel $(pkg-config --modversion durmel): built and ran a program"
