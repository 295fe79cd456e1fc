#!/usr/bin/env bash
# Times studies of the bundled example over pk (log) x beta with one process
# and with MPI ranks, and the time per run as the study grows. Not a test:
# the figures depend on the machine and its load.
#
#   bench/cluster_bench.sh [BUILD_DIR] [RANKS] [REPEATS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
ranks=${2:-3}
repeats=${3:-3}
tool=$build/cellsim-study
cores=$(nproc)
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$root/examples/data.txt" "$scratch/data.txt"

study() {  # runs = 100 x $1
  cat >"$scratch/s$1.toml" <<TOML
base = "data.txt"
[[axis]]
pk = { from = 0.05, to = 0.8, count = 100, scale = "log" }
[[axis]]
beta = { from = 0.2, to = 1, count = $1 }
TOML
}

# The median wall time in seconds of a command writing into $scratch/out.
median() {
  local times=()
  for ((i = 0; i < repeats; i++)); do
    rm -rf "$scratch/out"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((repeats + 1) / 2))p"
}

echo "cores: $cores; ranks: $ranks x $((cores / ranks)) threads; median of $repeats"
printf '%8s %12s %12s %14s %14s\n' runs "1 rank (s)" "$ranks ranks (s)" "us/run 1 rank" "us/run $ranks ranks"
for n in 10 100 200 1000; do
  study "$n"
  one=$(median "$tool" run "$scratch/s$n.toml" -o "$scratch/out" --quiet)
  many=$(median mpirun --oversubscribe --allow-run-as-root -n "$ranks" \
    "$tool" run "$scratch/s$n.toml" -o "$scratch/out" --quiet -j $((cores / ranks)))
  runs=$((100 * n))
  printf '%8d %12.3f %12.3f %14.1f %14.1f\n' "$runs" "$one" "$many" \
    "$(echo "$one * 1000000 / $runs" | bc -l)" "$(echo "$many * 1000000 / $runs" | bc -l)"
done
