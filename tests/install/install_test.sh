#!/usr/bin/env bash
# install_test.sh BUILD HERE PARTS: installs BUILD into an empty prefix, then builds and runs a small
# C application against the installed tree, once through pkg-config and once through CMake. CFLAGS,
# when set, are those the libraries were built with (a sanitizer's runtime must come first).
set -euo pipefail
build=$1 here=$2 parts=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
prefix=$folder/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/qmr.h include/qdkernel.h lib/libqmr.so lib/libqdkernel.so; do
  test -e "$prefix/$file" || { echo "not installed: $file" && exit 1; }
done

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 -pedantic-errors -Wall -Werror ${CFLAGS:-} "$here/clean_block.c" \
  -o "$folder/with_pkg_config" $(pkg-config --cflags --libs qmr) \
  -Wl,-rpath,"$(pkg-config --variable=libdir qmr)"
"$folder/with_pkg_config" "$parts/damaged-block.qx"

cmake -S "$here" -B "$folder/with_cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="${CFLAGS:-}" >/dev/null
cmake --build "$folder/with_cmake" >/dev/null
"$folder/with_cmake/clean_block" "$parts/damaged-block.qx"

# Nothing of the build tree is needed once it is installed.
if ldd "$folder/with_cmake/clean_block" | grep -F "$(realpath "$build")/"; then
  echo "the application reaches into the build tree" && exit 1
fi
