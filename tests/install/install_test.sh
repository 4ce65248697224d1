#!/usr/bin/env bash
# install_test.sh BUILD HERE PARTS TAKE_APART DOCS...: installs BUILD into an empty prefix, then
# builds and runs a small C application against the installed tree, once through pkg-config and once
# through CMake, and the C programs of the documents DOCS as they stand. CFLAGS, when set, are those
# the libraries were built with (a sanitizer's runtime must come first).
set -euo pipefail
build=$1 here=$2 parts=$3 take_apart=$4
shift 4
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
prefix=$folder/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/qmr.h include/qdkernel.h lib/libqmr.so lib/libqdkernel.so; do
  test -e "$prefix/$file" || { echo "not installed: $file" && exit 1; }
done

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# build_c OUT SOURCE...: an application of the installed tree, in strict C99.
build_c() {
  local out=$1
  shift
  # shellcheck disable=SC2046,SC2086
  cc -std=c99 -pedantic-errors -Wall -Werror ${CFLAGS:-} "$@" -o "$out" \
    $(pkg-config --cflags --libs qmr) -Wl,-rpath,"$(pkg-config --variable=libdir qmr)"
}
build_c "$folder/with_pkg_config" "$here/clean_block.c"
"$folder/with_pkg_config" "$parts/damaged-block.qx"

# The programs that the documents show, copied from them: the first cleans a part, the second sews
# its faces taken apart, and neither may leave an array unfreed.
"$take_apart" "$parts/damaged-block.qx" "$folder/faces.qx" 1
n_programs=0
for doc in "$@"; do
  awk -v out="$folder/$(basename "$doc" .md)" '
    /^```c$/ { file = out "_" ++n ".c"; next }
    /^```$/ { file = ""; next }
    file { print > file }' "$doc"
done
for program in "$folder"/*_[0-9].c; do
  # shellcheck disable=SC2046,SC2086
  cc -std=c99 -pedantic-errors -Wall -Werror ${CFLAGS:-} $(pkg-config --cflags qmr) \
    -Dmain=DocumentedMain -c "$program" -o "${program%.c}.o"
  build_c "${program%.c}" "${program%.c}.o" "$here/documented.c"
  n_programs=$((n_programs + 1))
done
((n_programs == 2)) || { echo "$n_programs programs in $*, not 2" && exit 1; }
"$folder/README_1" "$parts/damaged-block.qx"
"$folder/using_1" "$folder/faces.qx" >"$folder/sewn"
grep -Eq '^solid [0-9]+: 0 places left unsewn, [0-9]+ faults of the check$' "$folder/sewn" ||
  { echo "not sewn into a solid:" && cat "$folder/sewn" && exit 1; }

cmake -S "$here" -B "$folder/with_cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="${CFLAGS:-}" >/dev/null
cmake --build "$folder/with_cmake" >/dev/null
"$folder/with_cmake/clean_block" "$parts/damaged-block.qx"

# Nothing of the build tree is needed once it is installed.
if ldd "$folder/with_cmake/clean_block" | grep -F "$(realpath "$build")/"; then
  echo "the application reaches into the build tree" && exit 1
fi
