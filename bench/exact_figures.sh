#!/usr/bin/env bash
# The whole exact counts on 7 (and 8) nodes, timed, each checked against
# the two figures known without them: the undirected graphs number
# 2^(N(N-1)/2), and the DAG models number the Markov equivalence classes of
# DAGs (essential graphs: 312510571 on 7 nodes, 212133402500 on 8).
#
#   bash bench/exact_figures.sh [NODES...]     (default: 7)
#
# Environment: OMBREL_COUNT (default build/default/ombrel-count of this
# repository), THREADS (default 6), OUT (a folder for the outputs; default a
# fresh temporary one, kept and printed).
# Exit status: 0 when every figure checks, 1 otherwise.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
count=${OMBREL_COUNT:-$here/../build/default/ombrel-count}
threads=${THREADS:-6}
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"
[ -x "$count" ] || { echo "exact_figures: no ombrel-count at $count (build it first)" >&2; exit 1; }
[ $# -gt 0 ] || set -- 7

essential_graphs() {
  case $1 in
    1) echo 1 ;; 2) echo 2 ;; 3) echo 11 ;; 4) echo 185 ;; 5) echo 8782 ;; 6) echo 1067825 ;;
    7) echo 312510571 ;; 8) echo 212133402500 ;; *) echo "" ;;
  esac
}

status=0
for n in "$@"; do
  file=$out/count$n.txt
  start=$(date +%s.%N)
  "$count" --stats --threads "$threads" "$n" >"$file"
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  undirected=$(sed -n 's/^undirected graphs: //p' "$file")
  dags=$(sed -n 's/^dag models: //p' "$file")
  want_undirected=$(echo "2^($n*($n-1)/2)" | bc)
  want_dags=$(essential_graphs "$n")
  verdict=""
  [ "$undirected" = "$want_undirected" ] ||
    verdict+=" undirected graphs $undirected, expected $want_undirected;"
  [ "$dags" = "$want_dags" ] || verdict+=" dag models $dags, expected $want_dags;"
  echo "$n nodes: $(sed -n 's/^valid and free of cycles through an arrow: //p' "$file") graphs," \
    "$seconds s on $threads threads:${verdict:- both figures check}"
  [ -z "$verdict" ] || status=1
done
echo "outputs in $out"
exit $status
