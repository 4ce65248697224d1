#!/usr/bin/env bash
# same_results.sh PROGRAM MODELS RECORD [--write]: runs model_results on every part file under
# MODELS, one process each (tags rise for the life of a process, so each file starts afresh), and
# fails naming each file whose line differs from RECORD. With --write it makes RECORD instead, as
# the build to compare against. Skips (77) when RECORD or MODELS is absent.
set -uo pipefail
program=$1 models=$2 record=${3:-} mode=${4:-}
if [[ ! -d $models ]]; then echo "no real parts in $models"; exit 77; fi
if [[ -z $record || ( $mode != --write && ! -f $record ) ]]; then
  echo "no record of an earlier build (configure with -DQMR_RESULTS_RECORD=FILE)"; exit 77
fi
models=$(realpath "$models")
# Paths are kept below the folder of the collection, so that records travel between checkouts.
results() {
  find "$models" -name '*.qx' -print0 | xargs -0 -n 1 -P "${JOBS:-4}" "$program" |
    sed "s|^$models/||" | LC_ALL=C sort
}
if [[ $mode == --write ]]; then results >"$record"; echo "wrote $(wc -l <"$record") lines to $record"; exit; fi
if ! diff "$record" <(results); then echo "results differ from $record"; exit 1; fi
echo "$(wc -l <"$record") part files give what the record holds"
