#!/usr/bin/env bash
# Instructions per sample of the tracker (C++ call per sample), of the floor
# and of the C batch call on every benchmark stream, of a session over the
# same samples, and of the input adapter, counted by callgrind inside the
# loop functions only, so the numbers are deterministic. Prints tables and
# writes "stream tracker floor" lines to OUT for the benchmark's
# summary.
# Usage: scripts/instructions.sh BUILD-DIR [OUT]   (BUILD-DIR as scripts/bench.sh makes it)
set -euo pipefail

build=${1:?usage: scripts/instructions.sh BUILD-DIR [OUT]}
out=${2:-"$build/instructions.txt"}
driver="$build/bench/pexlan_sports_instructions"
streams=(rest swinging thrusts pumped hostile)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions collected inside the named loop function, divided by the
# stream's length. Symbols are bound at start-up so that lazy binding of the
# math functions does not count.
per_sample() {
    local loop=$1 stream=$2 function=$3
    local samples
    samples=$(LD_BIND_NOW=1 valgrind --tool=callgrind --callgrind-out-file="$work/$loop.$stream" \
        --toggle-collect="$function" "$driver" "$loop" "$stream" 2>/dev/null)
    local total
    total=$(awk '/^totals:/ {print $2}' "$work/$loop.$stream")
    awk -v t="$total" -v n="$samples" 'BEGIN {printf "%.1f", t / n}'
}

: >"$out"
printf '%-10s %14s %14s %7s %14s %7s\n' stream "tracker instr" "floor instr" ratio \
    "C batch instr" ratio
declare -A tracker_of
for stream in "${streams[@]}"; do
    tracker=$(per_sample tracker "$stream" '*trackerPass*')
    tracker_of[$stream]=$tracker
    floor=$(per_sample floor "$stream" '*floorPass*')
    batch=$(per_sample cbatch "$stream" 'pexlan_sports_process_batch')
    echo "$stream $tracker $floor" >>"$out"
    awk -v s="$stream" -v t="$tracker" -v f="$floor" -v b="$batch" \
        'BEGIN {printf "%-10s %14.1f %14.1f %7.3f %14.1f %7.3f\n", s, t, f, t / f, b, b / f}'
done
echo "(instructions per sample, callgrind; ratios to the floor)"

# What the session adds to the tracker per steady sample: the per-sample
# record, the lift and the event cut.
printf '\n%-10s %14s %14s %7s %7s\n' stream "session instr" "tracker instr" added ratio
for stream in "${streams[@]}"; do
    session=$(per_sample session-steady "$stream" '*sessionBatchPass*')
    awk -v s="$stream" -v a="$session" -v t="${tracker_of[$stream]}" \
        'BEGIN {printf "%-10s %14.1f %14.1f %7.1f %7.3f\n", s, a, t, a - t, (a - t) / t}'
done
echo "(instructions per sample, callgrind; added: session - tracker; ratio: added / tracker)"

# The input adapter per 100 Hz grid sample made, against the tracker per
# sample on the stream the reports were rendered from.
source_stream=swinging
tracker=${tracker_of[$source_stream]}
printf '\n%-24s %14s %14s %7s\n' adapter "adapter instr" "tracker instr" ratio
for rate in 250 1000; do
    for mode in batch push; do
        stream="$source_stream@${rate}Hz"
        # Anchored: the callback lambda and push()'s instantiation name the pass too.
        instructions=$(per_sample "adapter-$mode" "$stream" "pexlan::bench::adapter${mode^}Pass(*)")
        awk -v s="$mode $stream" -v a="$instructions" -v t="$tracker" \
            'BEGIN {printf "%-24s %14.1f %14.1f %7.3f\n", s, a, t, a / t}'
    done
done
echo "(instructions per grid sample, callgrind; ratio to the tracker's per sample; batch: one"
echo " process() call; push: one report per call with a callback)"
