#!/usr/bin/env bash
# The medians of palindrome_bench's JSON output as Markdown tables: the usual
# builds in bytes per core cycle against the core's limit, then GB/s of range
# per method and size.
#   bench/table.sh bench.json
set -euo pipefail
jq -r '
  [.benchmarks[] | select(.aggregate_name == "median" and .bytes_per_second != null)
   | (.run_name | split("/")) as $name
   | {method: $name[0], size: ($name[1] | tonumber? // null),
      gbs: (.bytes_per_second / 1e9), bpc: .bytes_per_cycle}] as $rows
  | def at($m; $s): first($rows[] | select(.method == $m and .size == $s)) // null;
    def cell($digits): if . == null then "" else (. * $digits | round / $digits | tostring) end;
    def size: if . >= 1048576 then "\(. / 1048576) MiB" elif . >= 1024 then "\(. / 1024) KiB" else "\(.) B" end;
    (first($rows[] | select(.method == "loadLimit")) | .bpc) as $loads
  # Loads issued per cycle is a whole number of the core: what is measured
  # around it is the error of the clock estimate.
  | ($loads | round) as $limit
  | 65536 as $cache | 268435456 as $far
  | (at("std::equal"; $cache) | .gbs) as $equal
  | "Independent byte loads ran at \($loads | cell(100)) per cycle: the limit on this core is \($limit) bytes per cycle.",
    "",
    "| build | GB/s | bytes per cycle | share of the limit | ÷ std::equal | bytes per cycle, second copy | GB/s at 256 MiB | bytes per cycle at 256 MiB |",
    "|---|---:|---:|---:|---:|---:|---:|---:|",
    (($rows | map(select(.method | endswith(" #1")) | .method | rtrimstr(" #1")) | unique
      | sort_by(if startswith("g++") then 0 else 1 end)[]) as $build
     | at("\($build) #1"; $cache) as $one | at("\($build) #2"; $cache) as $two | at("\($build) #1"; $far) as $big
     | "| \($build) | \($one.gbs | cell(100)) | \($one.bpc | cell(100)) | \($one.bpc / $limit * 100 | round)% | \($one.gbs / $equal | cell(100)) | \($two.bpc | cell(100)) | \($big.gbs | cell(100)) | \($big.bpc | cell(100)) |"),
    (at("isPalindrome"; $cache) as $one | at("isPalindrome"; $far) as $big
     | "| as built here | \($one.gbs | cell(100)) | \($one.bpc | cell(100)) | \($one.bpc / $limit * 100 | round)% | \($one.gbs / $equal | cell(100)) | | \($big.gbs | cell(100)) | \($big.bpc | cell(100)) |"),
    "",
    (["isPalindrome", "std::equal", "copyReversed", "recursive"]
     | map(select(. as $m | $rows | any(.method == $m)))) as $methods
  | "| size | " + ($methods | map(. + " GB/s") | join(" | ")) + " | isPalindrome ÷ std::equal |",
    "|---:|" + ($methods | map("---:") | join("|")) + "|---:|",
    ($rows | map(select(.method == "isPalindrome") | .size) | unique[] as $s
     | "| \($s | size) | " + ($methods | map(at(.; $s) | .gbs | cell(100)) | join(" | ")) + " | "
       + ((at("isPalindrome"; $s).gbs / at("std::equal"; $s).gbs) | cell(100)) + " |")
' "$1"
