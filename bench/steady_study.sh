#!/usr/bin/env bash
# A study of 10^6 steady states on every core: pna, pk and beta on a
# 100 x 100 x 100 grid (log scales) about the cell of examples/data.txt,
# method = "steady". Prints the tool's wall time and peak memory, and the
# size of what it wrote; build/bench/steady_bench's million/* benchmarks
# give the same grid's solves alone and with the rows formatted, so that
# the difference is the writing.
# Run from the top of the tree after building with -DCELLSIM_BENCH=ON:
#   bench/steady_study.sh [OUT]     (OUT: a folder that does not exist yet)
set -euo pipefail
out=${1:-$(mktemp -d)/million}
tool=build/cellsim-study
/usr/bin/time -f 'wall %e s, user %U s, system %S s, peak memory %M KiB' \
  "$tool" run --base examples/data.txt --method steady --quiet \
    --vary pna=0.001:0.1:100:log --vary pk=0.02:2:100:log --vary beta=0.05:5:100:log \
    -o "$out"
du -sh "$out"/summary.csv
grep -c '' "$out"/summary.csv | sed 's/^/summary lines: /'
cut -d, -f19 "$out"/summary.csv | tail -n +2 | sort | uniq -c
