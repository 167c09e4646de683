# Bytes per core cycle against size from palindrome_bench's JSON output
# (read through jq): for each method, its best at each size, over every
# placement and repetition, beside the limits measured in the same run: the
# load limit (as table.sh takes it), the byte loads alone as a test reads a
# range of that size, with hints (byteStreams) and without (byteStreams
# unhinted), and two streams from memory at 256 MiB.
# The machine is in the title. The results may be kept compressed by gzip.
#   gnuplot -e "json='docs/results/MACHINE/bench.json.gz'" bench/plot.gp > throughput.png
#
# A best is the best clean sample of a row: a row whose samples were all
# left out gives none. Results of the earlier benchmark, whose repetitions
# were each one long sample, are read the same way, each repetition a
# sample: its best repetition whose two clock estimates agreed, leaving out
# a frozen trial's few iterations (under a millisecond in all); the title
# says so.

if (!exists("json")) { print "usage: gnuplot -e \"json='BENCH.json[.gz]'\" bench/plot.gp"; exit status 2 }
# The results as jq reads them: through gzip, which passes on a file it did not compress.
results = sprintf("gzip -dcf -- '%s'", json)

machine = system(sprintf("%s | jq -r '.context | \"\\(.cpu_model), family \\(.cpu_family) model \\(.cpu_model_number), \\(.date[0:10])\"'", results))
earlier = system(sprintf("%s | jq -r 'if any(.benchmarks[]; .run_type == \"iteration\" and .samples != null) then 0 else 1 end'", results)) + 0

# "method size best" for every row that has a best, the method without its
# placement; the earlier benchmark reported the load limit as loads_per_cycle.
bests = "def perCycle: .bytes_per_cycle // .loads_per_cycle // 0; \
  def seconds: {\"ns\": 1e-9, \"us\": 1e-6, \"ms\": 1e-3, \"s\": 1}[.time_unit // \"ns\"] as $u | .iterations * .real_time * $u; \
  [.benchmarks[] | select(.run_type == \"iteration\" and .error_occurred != true and (.clock_agreed // 1) != 0 and perCycle > 0 \
                          and (.samples != null or seconds >= 0.001))] \
  | group_by(.run_name)[] \
  | (.[0].run_name | sub(\"/(manual|real)_time$\"; \"\") | split(\"/\")) as $n \
  | ($n[-1] | tonumber? // null) as $size \
  | {method: (if $size == null then $n else $n[:-1] end | join(\"/\") | sub(\" @[0-9]+$\"; \"\")), size: $size, best: (map(perCycle) | max)}"

# One series, "size best" by size, the best over the method's placements.
series(method) = sprintf("< %s | jq -r --arg m '%s' '[%s] | map(select(.method == $m and .size != null)) | group_by(.size)[] \
  | \"\\(.[0].size) \\(map(.best) | max)\"' | sort -n", results, method, bests)

# A limit's best at a size ("null" for the load limit, which has none); 0
# where the run has none.
limit(method, size) = real(system(sprintf("%s | jq -r --arg m '%s' --arg s '%s' '[%s] \
  | map(select(.method == $m and (.size | tostring) == $s) | .best) | max // 0'", results, method, size, bests)))
# The load limit is loadLimit's best, as table.sh takes it: the canaries'
# best reads high.
loads = limit("loadLimit", "null")
streams = limit("twoStreams", "268435456")
if (loads <= 0) { print sprintf("plot.gp: %s has no load limit (loadLimit's bytes per cycle)", json); exit status 1 }

# The callers' workloads, where the run has them: for each, tab-separated,
# its name, then the best call in ns of the program as built, of the
# fastest and of the slowest usual build (each copy at its best, the
# slowest copy's), of the benchmark's own std::equal and index loop at
# their best placements, and of the floor; "-" where there is none. In table.sh's
# order: the words, then the mixes by length, palindromes and first pair.
workloadCallsProgram = "[.benchmarks[] | select(.run_type == \"iteration\" and .error_occurred != true and (.call_ns // 0) > 0) \
  | . + (.run_name | capture(\"^workload/(?<w>[^/]+)/(?<t>[^/]+?)(/iterations:[0-9]+)?/manual_time$\") // {w: null}) | select(.w != null) \
  | . + {label: (.t | sub(\" @[0-9]+$\"; \"\"))}] \
  | def order: if . == \"words\" then [0] else (capture(\"^1-(?<n>[0-9]+) B, (?<p>[0-9]+)%(, (?<d>.*))?$\") // {n: \"0\", p: \"0\", d: .}) \
      | [1, (.n | tonumber), (.p | tonumber), (.d // \"\" | if startswith(\"first\") then 0 elif startswith(\"any\") then 1 else 2 end), .d // \"\"] end; \
  group_by(.w) | sort_by(.[0].w | order)[] | . as $w | group_by(.t) | map({label: .[0].label, ns: (map(.call_ns) | min)}) as $copies \
  | def best($l): [$copies[] | select(.label == $l) | .ns] | min; \
  ([$copies[] | select(.label as $l | [\"isPalindrome\", \"std::equal\", \"index loop\", \"first pair only (floor)\"] | index($l) == null) \
                | select(.label | test(\"^(std::equal|index loop) [(]\") | not) | .ns]) as $usual \
  | [$w[0].w, best(\"isPalindrome\"), ($usual | min), ($usual | max), best(\"std::equal\"), best(\"index loop\"), best(\"first pair only (floor)\")] \
  | map(. // \"-\") | @tsv"
# Joined, not made by sprintf, whose result gnuplot cuts short where a long
# path to the results makes it longer than its format.
workloadCallsCommand = results . " | jq -r '" . workloadCallsProgram . "'"
workloads = system(sprintf("%s | jq -r '[.benchmarks[] | select((.run_name | startswith(\"workload/\")) and .error_occurred != true)] | length'", results)) + 0

set terminal pngcairo size 960,(workloads > 0 ? 1240 : 680) font "sans,11"
# With the workloads, the sizes take the upper part of the picture.
top = workloads > 0 ? 680.0 / 1240 : 1.0
if (workloads > 0) { set multiplot; set origin 0, 1 - top; set size 1, top }
# Enhanced text would take the "@" of a processor's name as markup.
how = earlier ? "best repetition of the earlier benchmark, each one long sample" : "best clean sample of some 0.2 ms, over every placement and repetition"
set title sprintf("Palindrome tests against the limits on %s\n(%s)", machine, how) noenhanced
set xlabel "length of the range"
set ylabel "bytes per core cycle"
set logscale x 2
set xtics ("16 B" 16, "256 B" 256, "4 KiB" 4096, "64 KiB" 65536, "1 MiB" 1048576, \
           "16 MiB" 16777216, "256 MiB" 268435456)
set xrange [8:536870912]
# Two streams from memory may run far above the loads: shown then in the key only.
streamsShown = streams > 0 && streams <= 1.25 * loads
set yrange [0:1.15 * (streamsShown ? (streams > loads ? streams : loads) : loads)]
set grid
set bmargin at screen 1 - 0.8 * top
set key at screen 0.5, screen 1 - 0.88 * top center top horizontal maxcols 3 noenhanced

plot series("isPalindrome") using 1:2 with linespoints lw 2 pt 7 ps 1.2 lc rgb "#0072B2" title "isPalindrome", \
     series("std::equal") using 1:2 with linespoints lw 2 pt 9 ps 1.2 lc rgb "#E69F00" title "std::equal, reverse iterators", \
     series("recursive") using 1:2 with linespoints lw 2 pt 5 ps 1.1 lc rgb "#009E73" title "recursive definition", \
     series("copyReversed") using 1:2 with linespoints lw 2 pt 13 ps 1.3 lc rgb "#CC79A7" title "copy reversed, compare", \
     series("byteStreams") using 1:2 with linespoints dt 2 lw 2 pt 2 ps 1.3 lc rgb "#000000" title "byteStreams: loads alone, with hints", \
     series("byteStreams unhinted") using 1:2 with linespoints dt 3 lw 2 pt 3 ps 1.3 lc rgb "#777777" title "the same without hints", \
     loads with lines dt 4 lw 2 lc rgb "#D55E00" title sprintf("load limit, %.2f", loads), \
     "+" every ::0::0 using (268435456):(streamsShown ? streams : NaN) with points pt 11 ps 2 lc rgb "#56B4E9" \
       title (streams <= 0 ? "" : sprintf("two streams from memory, %.2f%s", streams, streamsShown ? "" : ": off the scale"))

if (workloads > 0) {
  set origin 0, 0
  set size 1, 1 - top
  unset logscale; unset xrange; unset yrange; unset xlabel; unset xtics; unset title
  set bmargin 11
  set tmargin 3
  set title "Callers' workloads: ns a call, best clean sample (log scale)" noenhanced
  set datafile separator "\t"
  set datafile missing "-"
  set style data histograms
  set style histogram clustered gap 1
  set style fill solid 0.85 border -1
  set boxwidth 0.9
  set logscale y 2
  set ylabel "ns a call"
  set xtics rotate by -25 scale 0 font ",9" noenhanced
  set key at screen 0.5, screen 0.005 center bottom horizontal maxcols 3 font ",9" noenhanced
  plot "< ".workloadCallsCommand using 2:xtic(1) lc rgb "#0072B2" title "isPalindrome as built", \
       '' using 3 lc rgb "#56B4E9" title "fastest usual build", \
       '' using 4 lc rgb "#9ecae1" title "slowest usual build", \
       '' using 5 lc rgb "#E69F00" title "std::equal", \
       '' using 6 lc rgb "#D55E00" title "index loop", \
       '' using 7 lc rgb "#777777" title "first pair only (a floor, wrong verdicts)"
  unset multiplot
}
