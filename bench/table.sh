#!/usr/bin/env bash
# palindrome_bench's JSON output as Markdown: the machine it ran on, the
# usual builds against the limits measured in the same run, then GB/s of
# range per method and size. Each figure is the median of the repetitions,
# with the best of them (which a shared machine disturbs least) and their
# spread (the coefficient of variation); a spread over 10% is marked.
# Results that hold only aggregates (an older run's) give no best.
#   bench/table.sh bench.json
set -euo pipefail
[ $# -eq 1 ] && [ -r "$1" ] || { echo "usage: bench/table.sh BENCH.json" >&2; exit 2; }

# Runs that reported an error have no figures: say which, and why.
jq -r '[.benchmarks[] | select(.error_occurred == true)] | unique_by(.run_name)[]
       | "table.sh: \(.run_name) reported no figures: \(.error_message)"' "$1" >&2

jq -r '
  def median: sort | if length == 0 then null
                     elif length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  def cv: if length < 2 then null
          else (add / length) as $m
               | (map((. - $m) * (. - $m)) | add / (length - 1) | sqrt) / $m end;
  # One figure over the repetitions: {median, best, spread}.
  def stats($field):
    if .iterations | length > 0 then
      (.iterations | map(.[$field]) | map(select(. != null))) as $v
      | if $v | length == 0 then null
        else {median: ($v | median), best: ($v | max), spread: ($v | cv)} end
    else (.aggregates.median[$field]) as $m
      | if $m == null then null
        else {median: $m, best: null, spread: (.aggregates.cv.real_time // null)} end
    end;
  def round2: . * 100 | round / 100;
  def percent: . * 100 | round | tostring + "%";
  def cell: if . == null then "–"
            else "\(.median | round2)"
                 + (if .best == null then "" else " / \(.best | round2)" end)
                 + (if .spread == null then ""
                    else " ±\(.spread | percent)" + (if .spread > 0.10 then " *" else "" end) end)
            end;
  # A limit is what the machine can do, and a neighbour can only slow a run
  # down: shares of a limit are taken from the best repetitions.
  def top: .best // .median;
  def need($what): if . == null or . == 0 then error("table.sh: the results have no \($what)") else . end;
  def size: if . >= 1048576 then "\(. / 1048576) MiB" elif . >= 1024 then "\(. / 1024) KiB" else "\(.) B" end;

  .context as $c
  # An older run did not measure the streams; a run that did needs them.
  | (any(.benchmarks[]; .run_name | startswith("twoStreams/"))) as $streamsRan
  | [.benchmarks[] | select(.error_occurred != true)]
  | group_by(.run_name)
  | map((.[0].run_name | split("/")) as $name
        | {name: .[0].run_name, method: $name[0], size: ($name[1] | tonumber? // null),
           iterations: map(select(.run_type == "iteration")),
           aggregates: (map(select(.run_type == "aggregate") | {key: .aggregate_name, value: .}) | from_entries)}
        | . + {gbs: (stats("bytes_per_second") | if . == null then null
                     else with_entries(if .key == "spread" then . else .value |= (if . == null then null else . / 1e9 end) end) end),
               bpc: stats("bytes_per_cycle"), lpc: stats("loads_per_cycle")}) as $rows
  | def at($m; $s): first($rows[] | select(.method == $m and .size == $s)) // null;
  65536 as $cache | 268435456 as $far
  # An older run reported loads as bytes_per_cycle.
  | ((first($rows[] | select(.method == "loadLimit")) // null) | .lpc // .bpc | need("loads per cycle from loadLimit")) as $loads
  | (at("twoStreams"; $far).bpc | if $streamsRan then need("bytes_per_cycle from twoStreams at 256 MiB") else . end) as $streams
  | ([($loads | top), ($streams // empty | top)] | min | need("a limit above zero")) as $farLimit
  | (at("std::equal"; $cache) | .gbs | need("std::equal at 64 KiB") | .median | need("std::equal at 64 KiB")) as $equalMedian
  | ($c.caches // [] | map(select(.type == "Data" and .level == 1)) | first | .size // null) as $l1d
  | "Machine: \($c.cpu_model | need("cpu_model in the context")) (\($c.cpu_vendor // "?"), family \($c.cpu_family // "?"), model \($c.cpu_model_number // "?")), "
    + "L1d \(if $l1d == null then "?" else $l1d / 1024 end) KiB, \($c.num_cpus) CPUs; run \($c.date)."
    + (if $c.machine_note then " \($c.machine_note)" else "" end),
    "",
    "Each cell: median / best ±spread of the repetitions; * marks a spread over 10%.",
    "",
    "Limits measured in the same run, in bytes per core cycle: independent byte loads \($loads | cell) (the limit in the cache); "
    + if $streams == null then "two streams from memory were not measured, so at 256 MiB the limit is that of the loads."
      else "two streams from memory, one up and one down, \($streams | cell). At 256 MiB the limit is the lower of the two, \($farLimit | round2)." end
    + " Shares of a limit compare best repetitions; ratios to std::equal, medians.",
    "",
    "| build | GB/s at 64 KiB | bytes per cycle | share of the load limit | ÷ std::equal | second copy, bytes per cycle | GB/s at 256 MiB | bytes per cycle | share of the limit |",
    "|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ((($rows | map(select(.method | endswith(" #1")) | .method | rtrimstr(" #1")) | unique
       | sort_by(if startswith("g++") then 0 else 1 end)) + ["isPalindrome"])[] as $build
     | (if $build == "isPalindrome" then "isPalindrome" else "\($build) #1" end) as $first
     | at($first; $cache) as $one | at("\($build) #2"; $cache) as $two | at($first; $far) as $big
     | "| \(if $build == "isPalindrome" then "as built here" else $build end) | \($one.gbs | cell) | \($one.bpc | cell) | "
       + "\(if $one.bpc == null then "–" else ($one.bpc | top) / ($loads | top) | percent end) | "
       + "\(if $one.gbs == null then "–" else $one.gbs.median / $equalMedian | round2 end) | \($two.bpc | cell) | "
       + "\($big.gbs | cell) | \($big.bpc | cell) | \(if $big.bpc == null then "–" else ($big.bpc | top) / $farLimit | percent end) |"),
    "",
    (["isPalindrome", "std::equal", "copyReversed", "recursive"]
     | map(select(. as $m | $rows | any(.method == $m)))) as $methods
  | "GB/s of range tested, by method and size:",
    "",
    "| size | " + ($methods | join(" | ")) + " | isPalindrome ÷ std::equal |",
    "|---:|" + ($methods | map("---:") | join("|")) + "|---:|",
    ($rows | map(select(.method == "isPalindrome" and .size != null) | .size) | unique[] as $s
     | "| \($s | size) | " + ($methods | map(at(.; $s) | .gbs | cell) | join(" | ")) + " | "
       + ([at("isPalindrome"; $s).gbs.median, at("std::equal"; $s).gbs.median] as [$mine, $peer]
          | if $mine == null or $peer == null then "–" else $mine / $peer | round2 | tostring end) + " |"),
    "",
    ($rows | map(select(.name | test("/firstPairDiffers/")) | stats("real_time") | .median)) as $first
  | if $first | length > 0
    then "When the first pair differs, a call takes \($first | min | round2) to \($first | max | round2) ns at every length measured."
    else empty end
' "$1"
