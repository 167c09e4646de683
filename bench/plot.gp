# Throughput against size, one line per method, from the medians in
# palindrome_bench's JSON output (read through jq).
#   gnuplot -e "json='docs/bench.json'" bench/plot.gp > docs/throughput.png

if (!exists("json")) json = "docs/bench.json"

set terminal pngcairo size 900,560 font "sans,11"
set title "Palindrome test throughput (median of interleaved repetitions)"
set xlabel "length of the range"
set ylabel "GB/s of range tested"
set logscale x 2
set xtics ("16 B" 16, "256 B" 256, "4 KiB" 4096, "64 KiB" 65536, "1 MiB" 1048576, \
           "16 MiB" 16777216, "256 MiB" 268435456)
set xrange [8:536870912]
set yrange [0:*]
set grid
set key outside bottom center horizontal

series(method) = sprintf("< jq -r '.benchmarks[] | select(.aggregate_name == \"median\" and .bytes_per_second != null) | (.run_name | split(\"/\")) as $n | select($n[0] == \"%s\") | \"\\($n[1]) \\(.bytes_per_second / 1e9)\"' %s | sort -n", method, json)

plot series("isPalindrome") using 1:2 with linespoints lw 2 title "isPalindrome", \
     series("std::equal") using 1:2 with linespoints title "std::equal over reverse iterators", \
     series("recursive") using 1:2 with linespoints title "recursive definition", \
     series("copyReversed") using 1:2 with linespoints title "copy reversed and compare"
