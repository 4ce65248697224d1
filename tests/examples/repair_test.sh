#!/usr/bin/env bash
# repair_test.sh CASE PROGRAM PARTS [MODELS]: runs the sample application, or its demonstration, in an
# empty folder.
set -euo pipefail
case=$1 repair=$2 parts=$3 models=${4:-}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

expect() { grep -Eq "$1" "$2" || { echo "no '$1' in $2:" && cat "$2" && exit 1; }; }

Inspects() {
  "$repair" inspect "$parts/damaged-block.qx" once.qx --report report.xml >out
  expect '^a vertex is off its edge.s curve: edge [0-9]+, vertex [0-9]+ near \(' out
  expect '^faces +6 +6$' out
  expect '^faults +([1-9][0-9]*) +\1$' out
  expect '^milliseconds +[0-9.]+$' out
  expect 'QMR_BODY_inspect' report.xml
  expect 'QMR_inspect_fault_t\[\]' report.xml
  expect '</MendrakeFaultReport>' report.xml

  "$repair" inspect once.qx twice.qx >again
  diff <(grep -v milliseconds out) <(grep -v milliseconds again)
  cmp once.qx twice.qx
}

HealsEdges() {
  "$repair" heal-edges "$parts/damaged-block.qx" out.qx >out
  expect '^  [0-9]+ edges? rebuilt$' out
  expect '^faults +[1-9][0-9]* +0$' out
}

refused() {
  if "$repair" "$@" 2>err; then echo "accepted: $*" && exit 1; fi
  test ! -e out.qx
}

RefusesBadInput() {
  head -c 900 "$parts/damaged-block.qx" >short.qx
  for file in short.qx absent.qx; do
    refused inspect "$file" out.qx
    expect 'QK_ERROR_bad_file' err
    expect '^Check that the input' err
  done
  refused inspect "$parts/damaged-block.qx" out.qx --report no/such/folder.xml
  expect 'QMR_ERROR_cant_open_file' err
  for command in "polish $parts/damaged-block.qx out.qx" \
    "clean $parts/damaged-block.qx out.qx --tolerance nan" \
    "optimise $parts/damaged-block.qx out.qx --tolerance -1e-5" \
    "clean $parts/damaged-block.qx out.qx --tolerance 1e-5m"; do
    # shellcheck disable=SC2086
    refused $command
    expect '^usage:' err
  done
}

# Here the program is the demonstration, which builds its own part: nine loose faces on B-surfaces.
SewsCleansAndSimplifiesItsOwnPart() {
  "$repair" >out
  expect '^solids +0 +1$' out
  expect '^planes +0 +6$' out
  expect '^cylinders +0 +2$' out
  expect '^free-form +8 +0$' out
  if grep -Eq '^faults +.*[1-9]' out; then echo "faults left:" && cat out && exit 1; fi
}

# The clock's time and date of each part that a report holds.
undated() { sed -E 's/ time="[0-9:]+" date="[0-9-]+"//' "$1"; }

# Runs the operation on the part twice, each time in a process and a folder of its own, and
# compares the bodies written, the report but for when its parts were written, and the printed
# text. A call that is refused must be refused alike, and write no body either time.
same_each_run() {
  local operation=$1 part=$2
  for run in first second; do
    mkdir -p "$run"
    (cd "$run" && { "$repair" "$operation" "$part" out.qx --report report.xml || echo "exit $?"; } |
      grep -v milliseconds >out)
  done
  if [[ -e first/out.qx || -e second/out.qx ]]; then cmp first/out.qx second/out.qx; fi
  cmp <(undated first/report.xml) <(undated second/report.xml)
  cmp first/out second/out
  rm -rf first second
}

GivesTheSameOutputEachRun() {
  for operation in clean heal-edges inspect remove-small simplify; do
    same_each_run "$operation" "$parts/damaged-block.qx"
  done
  # Sewing takes sheets; the real parts have some, where they are at hand.
  if [ -e "$models/faces/transistor.qx" ]; then
    same_each_run sew "$models/faces/transistor.qx"
  fi
}

"$case"
