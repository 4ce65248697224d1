#!/usr/bin/env bash
# loose_parts_test.sh REPAIR LOOSEN TAKE_APART MODELS: takes a few real parts with every edge's
# precision at 1 %, 10 % and 100 % of the part's size, and runs every operation of the sample
# application on each, with its table of mass properties and checks, under a time bound. Fails on
# any run that passes the bound or crashes; an operation may refuse such a part with an error. Then
# the runs that once went on for minutes, each on its own part at its own share of the size.
# Skipped (77) when the real parts are absent.
set -euo pipefail
repair=$1 loosen=$2 take_apart=$3 models=$4
bound=${LOOSE_PARTS_BOUND:-60}
parts=(kicad/solids/wemos_d1_mini_light.qx
  kicad/suspect/TestPoint_Loop_D2.54mm_Drill1.5mm_Beaded.qx
  kicad/suspect/splines-TestPoint_Bridge_Pitch7.62mm_Drill1.3mm.qx)
operations=(inspect clean heal-edges optimise preprocess remove-small simplify split sew)
# OPERATION PART SHARE
slow_runs=("clean solids/frame.qx 0.01" "clean solids/frame.qx 0.1" "clean solids/frame.qx 1"
  "clean kicad/solids/Infineon_EasyPIM-2B.qx 0.1"
  "optimise kicad/solids/CP_Radial_D5.0mm_P2.00mm.qx 0.01"
  "optimise kicad/solids/CP_Radial_D5.0mm_P2.00mm.qx 0.1")
[[ -d $models/kicad ]] || { echo "no real parts in $models" && exit 77; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

failures=0
# run OPERATION FILE: one run under the bound, or a line that says what went wrong.
run() {
  local code=0 start=$SECONDS
  timeout -k 5 "$bound" "$repair" "$1" "$2" >out 2>&1 || code=$?
  if ((code == 124 || code == 137)); then
    echo "time-out: $1 $2" && failures=$((failures + 1))
  elif ((code != 0)) && ! { ((code == 1)) && grep -q '^repair: ' out; }; then
    echo "crash ($code): $1 $2" && cat out && failures=$((failures + 1))
  else
    echo "$((SECONDS - start)) s: $1 $2"
  fi
}

for part in "${parts[@]}"; do
  for share in 0.01 0.1 1; do
    loose=$(basename "$part" .qx)-$share.qx
    "$loosen" "$models/$part" "$loose" "$share" >/dev/null
    for operation in "${operations[@]}"; do
      if [[ $operation == sew ]]; then
        "$take_apart" "$loose" apart.qx || continue
        run sew apart.qx
      else
        run "$operation" "$loose"
      fi
    done
  done
done
for slow_run in "${slow_runs[@]}"; do
  read -r operation part share <<<"$slow_run"
  loose=$(basename "$part" .qx)-$share.qx
  "$loosen" "$models/$part" "$loose" "$share" >/dev/null
  run "$operation" "$loose"
done
((failures == 0))
