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

# Each bad command line and the one line that it must print: its exit code, its words, the line.
# None may print a table.
RefusesBadInput() {
  local part=$parts/damaged-block.qx
  head -c 900 "$part" >short.qx
  mkdir folder.qx
  echo "the file that was here" >old.qx
  local code words line
  while IFS='|' read -r code words line; do
    local run=0
    # shellcheck disable=SC2086
    "$repair" $words >out 2>err || run=$?
    if ((run != code)) || [[ $(cat err) != "$line" ]] || [[ -s out ]]; then
      echo "repair $words: exit $run, not $code, with:" && cat err out && exit 1
    fi
  done <<EOF
2|polish $part out.qx|repair: unknown operation polish; run repair alone for the list
2|clean|repair: no input file given
2|clean $part a.qx b.qx|repair: one input and one output file at most, not b.qx
2|clean $part out.qx --speed 2|repair: unknown option --speed
2|clean $part out.qx --tolerance -1|repair: --tolerance -1: not above 0 metres
2|clean $part out.qx --tolerance 0|repair: --tolerance 0: not above 0 metres
2|clean $part out.qx --tolerance abc|repair: --tolerance abc: not a number
2|clean $part out.qx --tolerance nan|repair: --tolerance nan: not a finite number
2|clean $part out.qx --tolerance inf|repair: --tolerance inf: not a finite number
2|clean $part out.qx --tolerance 1e-5x|repair: --tolerance 1e-5x: not a number
2|clean $part out.qx --tolerance|repair: --tolerance needs a value
1|inspect absent.qx out.qx|repair: QK_ERROR_bad_file in QK_PART_receive: cannot read absent.qx: No such file or directory
1|inspect folder.qx out.qx|repair: QK_ERROR_bad_file in QK_PART_receive: cannot read folder.qx: Is a directory
1|inspect short.qx out.qx|repair: QK_ERROR_bad_file in QK_PART_receive: cannot read short.qx: cut short at line 40
1|inspect $part no/such/out.qx|repair: QK_ERROR_bad_file: cannot write no/such/out.qx: No such file or directory
1|inspect $part folder.qx|repair: QK_ERROR_bad_file: cannot write folder.qx: Is a directory
1|inspect $part out.qx --report no/such/report.xml|repair: QMR_ERROR_cant_open_file: cannot write the report no/such/report.xml: check that its folder exists and can be written
EOF
  "$repair" >out 2>err && exit 1
  expect '^usage:' err
  # No run left a file of its own.
  diff <(ls) <(printf '%s\n' err folder.qx old.qx out short.qx)

  # A disk that fills up as the result is written: the old file stays as it was, and no other is
  # left. A limit on the size of a file is all that it takes to fail the write.
  local run=0
  (trap '' XFSZ && ulimit -f 1 && "$repair" clean "$part" old.qx >out 2>err) || run=$?
  expect '^repair: QK_ERROR_bad_file in QK_PART_transmit: cannot write old.qx: File too large$' err
  ((run == 1)) && [[ $(cat old.qx) == "the file that was here" ]]
  diff <(ls) <(printf '%s\n' err folder.qx old.qx out short.qx)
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
