#!/bin/sh
# Uses the tree as an outside project or user would, one way per run:
#   packaging-test.sh MODE SOURCE_DIR BUILD_DIR LIBDIR VERSION
#   static        configures the tree with BUILD_SHARED_LIBS=OFF, builds the
#                 example host (no shared object may appear), runs it, and
#                 builds the example project against the installed archives
#   subdirectory  a superproject that add_subdirectory()s the tree and links
#                 Durmel::durmel
#   find-package  installs BUILD_DIR, moves the prefix and builds examples/
#                 with find_package
#   pkg-config    installs BUILD_DIR, moves the prefix and builds with
#                 pkg-config, run as the README says (an rpath of its libdir)
#   install       installs BUILD_DIR, checks the layout, moves the prefix and
#                 runs every tool from it
# CXX, CXXFLAGS and LDFLAGS in the environment are those of the tree's build,
# so that an instrumented library is consumed with its runtime.
set -eu
mode=$1 src=$2 build=$3 libdir=$4 version=$5
: "${CXX:=c++}" "${CXXFLAGS:=}" "${LDFLAGS:=}"
unset LD_LIBRARY_PATH PKG_CONFIG_PATH || true

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
jobs=4

fail() {
  echo "FAIL: $*"
  exit 1
}

# Runs a command quietly; on failure shows what it said.
quiet() {
  if ! "$@" >"$tmp/quiet.log" 2>&1; then
    cat "$tmp/quiet.log"
    fail "$*"
  fi
}

# An outside CMake build: the tree's compiler and flags; no optimisation, as
# only whether it builds and runs matters here.
configure() {  # configure SOURCE BUILD [options...]
  s=$1 b=$2
  shift 2
  quiet cmake -S "$s" -B "$b" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" "$@"
}

# The example host's published entries, in any order, against the ones its
# inputs make.
check_host() {  # check_host PROGRAM
  "$1" >"$tmp/host.out" || fail "$1 exited with $?"
  sort "$tmp/host.out" | diff -u "$src/tests/packaging/minimal-host.expected" - || fail "$1: other entries"
  echo "$1: the expected entries"
}

# Installed and then moved, a prefix may keep no path into the build tree or
# into where it was installed.
moved_prefix() {  # moved_prefix COMPONENT... -> $prefix
  for component in "$@"; do
    quiet cmake --install "$build" --prefix "$tmp/installed" --component "$component"
  done
  kept=$(grep -rl "$tmp/installed" "$tmp/installed" || true)
  [ -z "$kept" ] || fail "the install path is written in $kept"
  mv "$tmp/installed" "$tmp/moved"
  prefix=$tmp/moved
}

case $mode in
  static)
    configure "$src" "$tmp/static" -DBUILD_SHARED_LIBS=OFF -DDURMEL_BUILD_TESTS=OFF
    quiet cmake --build "$tmp/static" -j "$jobs" --target durmel-example
    so=$(find "$tmp/static" -name '*.so' -o -name '*.so.*')
    [ -z "$so" ] || fail "shared objects in a static build: $so"
    for lib in libdurmel.a libdurmel-mox.a; do
      [ -f "$tmp/static/$lib" ] || fail "no $lib in a static build"
    done
    check_host "$tmp/static/durmel-example"
    quiet cmake --install "$tmp/static" --prefix "$tmp/prefix" --component Library
    configure "$src/examples" "$tmp/example" -DCMAKE_PREFIX_PATH="$tmp/prefix"
    quiet cmake --build "$tmp/example"
    check_host "$tmp/example/minimal-host"
    ;;
  subdirectory)
    # A superproject needs none of the tools' packages: finding them fails.
    configure "$src/tests/packaging/subdirectory" "$tmp/super" -DDURMEL_SOURCE_DIR="$src" \
      -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
    quiet cmake --build "$tmp/super" -j "$jobs"
    check_host "$tmp/super/minimal-host"
    "$tmp/super/umbrellas" "$version" || fail "umbrellas: exit $?"
    ;;
  find-package)
    moved_prefix Library
    configure "$src/examples" "$tmp/example" -DCMAKE_PREFIX_PATH="$prefix"
    quiet cmake --build "$tmp/example"
    # No LD_LIBRARY_PATH: the example's build rpath and libdurmel's own
    # find the installed libraries.
    check_host "$tmp/example/minimal-host"
    ;;
  pkg-config)
    command -v pkg-config >/dev/null || { echo "pkg-config is not installed"; exit 77; }
    moved_prefix Library
    export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
    [ "$(pkg-config --modversion durmel)" = "$version" ] || fail "pkg-config --modversion: $(pkg-config --modversion durmel)"
    cflags=$(pkg-config --cflags durmel)
    case " $cflags " in *" -std="*) fail "a language standard in Cflags: $cflags" ;; esac
    # The README's way: C++20, the flags, and the libdir as the rpath.
    for program in examples/minimal-host tests/packaging/umbrellas; do
      # shellcheck disable=SC2046,SC2086  # the flags are meant to be split
      "$CXX" -std=c++20 $CXXFLAGS "$src/$program.cpp" -o "$tmp/${program##*/}" $LDFLAGS \
        $(pkg-config --cflags --libs durmel) -Wl,-rpath,"$(pkg-config --variable=libdir durmel)" ||
        fail "building $program with pkg-config"
    done
    check_host "$tmp/minimal-host"
    "$tmp/umbrellas" "$(pkg-config --modversion durmel)" || fail "umbrellas: exit $?"
    ;;
  install)
    moved_prefix Library Tools
    for file in include/durmel/Durmel.h include/durmel/Mirroring.h include/durmel/Introspection.h \
      include/durmel/Version.h include/durmel/mox/Ptr.h include/durmel/kavro/IntfId.h \
      include/durmel/bridging/VlanStatus.h include/durmel/interface/EthLagIntfStatus.h \
      include/durmel/model/VlanPhyIntfStatusDir.h include/durmel/derivation/Root.h \
      "$libdir/pkgconfig/durmel.pc" "$libdir/cmake/Durmel/DurmelConfig.cmake"; do
      [ -e "$prefix/$file" ] || fail "$file is not installed"
    done
    for lib in durmel durmel-mox; do
      [ -e "$prefix/$libdir/lib$lib.so" ] || [ -e "$prefix/$libdir/lib$lib.a" ] || fail "lib$lib is not installed"
    done
    # The framework's library under Durmel's name; no platform/ level.
    for file in include/durmel/platform "$libdir/libmox.so" "$libdir/libmox.a"; do
      [ ! -e "$prefix/$file" ] || fail "$file is installed"
    done
    for tool in durmel-agent durmel-shell durmel-registry; do
      [ -x "$prefix/bin/$tool" ] || fail "$tool is not installed"
    done
    "$prefix/bin/durmel-agent" >/dev/null || fail "durmel-agent: exit $?"
    echo quit | "$prefix/bin/durmel-shell" >/dev/null || fail "durmel-shell: exit $?"
    "$prefix/bin/durmel-registry" | grep -v "^#" | head -n 1 | grep -q '^namespace	Durmel	' || fail "durmel-registry: no Durmel namespace"
    echo "every tool ran from the moved prefix"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
