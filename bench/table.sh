#!/usr/bin/env bash
# The medians of palindrome_bench's JSON output as a Markdown table: GB/s of
# range per method and size, and isPalindrome's speed over std::equal's.
#   bench/table.sh bench.json
set -euo pipefail
jq -r '
  [.benchmarks[] | select(.aggregate_name == "median" and .bytes_per_second != null)
   | {method: (.run_name | split("/")[0]), size: (.run_name | split("/")[1] | tonumber),
      gbs: (.bytes_per_second / 1e9)}] as $rows
  | ($rows | map(.method) | unique) as $all
  | (["isPalindrome", "std::equal", "copyReversed", "recursive"] | map(select(. as $m | $all | index($m)))) as $methods
  | def at($m; $s): first($rows[] | select(.method == $m and .size == $s) | .gbs) // null;
    def cell: if . == null then "" else (. * 100 | round / 100 | tostring) end;
    def size: if . >= 1048576 then "\(. / 1048576) MiB" elif . >= 1024 then "\(. / 1024) KiB" else "\(.) B" end;
    "| size | " + ($methods | map(. + " GB/s") | join(" | ")) + " | isPalindrome ÷ std::equal |",
    "|---:|" + ($methods | map("---:") | join("|")) + "|---:|",
    ($rows | map(.size) | unique[] as $s
     | "| \($s | size) | " + ($methods | map(at(.; $s) | cell) | join(" | ")) + " | "
       + ((at("isPalindrome"; $s) / at("std::equal"; $s)) | cell) + " |")
' "$1"
