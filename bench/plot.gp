# Throughput against size, one line per method, from palindrome_bench's JSON
# output (read through jq): the median of the repetitions, with error bars of
# one standard deviation, and the machine in the title.
#   gnuplot -e "json='docs/results/MACHINE/bench.json'" bench/plot.gp > throughput.png

if (!exists("json")) { print "usage: gnuplot -e \"json='BENCH.json'\" bench/plot.gp"; exit status 2 }

machine = system(sprintf("jq -r '.context | \"\\(.cpu_model), family \\(.cpu_family) model \\(.cpu_model_number), \\(.date[0:10])\"' %s", json))

set terminal pngcairo size 900,600 font "sans,11"
set title sprintf("Palindrome test throughput on %s\n(median of interleaved repetitions; bars: one standard deviation)", machine)
set xlabel "length of the range"
set ylabel "GB/s of range tested"
set logscale x 2
set xtics ("16 B" 16, "256 B" 256, "4 KiB" 4096, "64 KiB" 65536, "1 MiB" 1048576, \
           "16 MiB" 16777216, "256 MiB" 268435456)
set xrange [8:536870912]
set yrange [0:*]
set grid
set key outside bottom center horizontal

# "size median deviation" for one method, from the repetitions where the
# results hold them, else from the aggregates.
series(method) = sprintf("< jq -r --arg m '%s' '\
  def median: sort | if length %% 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end; \
  [.benchmarks[] | select(.error_occurred != true and .bytes_per_second != null) \
   | (.run_name | split(\"/\")) as $n | select($n[0] == $m and ($n[1] | test(\"^[0-9]+$\")))] \
  | group_by(.run_name)[] | (.[0].run_name | split(\"/\")[1]) as $size \
  | map(select(.run_type == \"iteration\") | .bytes_per_second / 1e9) as $v \
  | if ($v | length) > 1 then \
      ($v | add / length) as $mean \
      | \"\\($size) \\($v | median) \\(($v | map((. - $mean) * (. - $mean)) | add / (length - 1) | sqrt))\" \
    else \
      (map(select(.aggregate_name == \"median\"))[0].bytes_per_second / 1e9) as $median \
      | \"\\($size) \\($median) \\($median * (map(select(.aggregate_name == \"cv\"))[0].real_time // 0))\" \
    end' %s | sort -n", method, json)

plot series("isPalindrome") using 1:2:3 with yerrorlines lw 2 title "isPalindrome", \
     series("std::equal") using 1:2:3 with yerrorlines title "std::equal over reverse iterators", \
     series("recursive") using 1:2:3 with yerrorlines title "recursive definition", \
     series("copyReversed") using 1:2:3 with yerrorlines title "copy reversed and compare"
