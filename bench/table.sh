#!/usr/bin/env bash
# palindrome_bench's JSON output as Markdown: the machine it ran on, the
# usual builds against the limits measured in the same run, each at its best
# and its worst placement, then GB/s of range per method and size, and what
# a call costs when the first pair differs. The results may be kept
# compressed by gzip.
#
# Every figure is a best: the best clean sample of its row over all the
# row's repetitions. Each run of the benchmark is many samples of some
# 0.2 ms, and leaves out of its bests each sample that its clock or canary
# readings put in doubt; the tables say how many were left out. A
# neighbour can only slow a sample, so a share of a limit is best against
# best. Beside a best, in brackets, is the median of the clean samples, a
# measure of how quiet the run was.
#
# The limits at each size: the load limit (beyond the caches, the lower of
# it and the memory's two streams), and the ceiling, the byte loads alone
# as a test reads a range, the best of with hints, without, and without
# but spaced out by a nop a pair, and where it was measured, the same loads
# in a call on the range. No test can beat a limit, so a share above 100%
# can only be noise, and is flagged (~). A test that runs at a limit reads
# above it in some runs by the noise of its own best sample, which says
# nothing of the limit; but when the test's median sample reads above the
# limit's best by more than the spread of the limit's clean samples (its
# best against their median), the limit was not measured at its best, and
# the run stops. A row that lacks some of its repetitions, or whose
# repetitions left every sample out, is marked ! and named below the
# tables; samples left out of a row that kept others are counted in its
# table. The run stops when the load limit has no figure.
#   bench/table.sh BENCH.json[.gz]
set -euo pipefail
[ $# -eq 1 ] && [ -r "$1" ] || { echo "usage: bench/table.sh BENCH.json[.gz]" >&2; exit 2; }
results=$(gzip -dcf -- "$1")

# Runs that reported an error have no figures: say which, and why. A
# workload skipped for want of its word list is named in the tables instead.
jq -r '[.benchmarks[] | select(.error_occurred == true and ((.error_message // "") | startswith("skipped, ") | not))]
       | unique_by(.run_name)[]
       | "table.sh: \(.run_name) reported no figures: \(.error_message)"' <<<"$results" >&2

jq -r '
  def median: sort | if length == 0 then null
                     elif length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  # Two decimals, always: 3.00, not 3.
  def fixed2: (. * 100 | round) as $c
              | "\($c / 100 | floor).\($c % 100 | tostring | if length == 1 then "0" + . else . end)";
  def percent: . * 100 | round | tostring + "%";
  def need($what): if . == null or . == 0 then error("table.sh: the results have no \($what)") else . end;
  def size: if . >= 1048576 and . % 1048576 == 0 then "\(. / 1048576) MiB"
            elif . >= 1024 and . % 1024 == 0 then "\(. / 1024) KiB" else "\(.) B" end;
  def thousands: tostring | until(test("^[0-9]{1,3}(,|$)"); sub("(?<a>[0-9])(?<b>[0-9]{3})(?<c>,|$)"; "\(.a),\(.b)\(.c)"));
  # The earlier benchmarks timed each repetition as one long loop, with no
  # samples: each repetition is read as one sample, left out where its two
  # clock estimates disagreed or where it ran under a millisecond (a first
  # trial'"'"'s few iterations), as plot.gp reads them. Their load limit was
  # loads_per_cycle, their calls the real time of an iteration.
  def asOneSample:
    if .run_type != "iteration" then .
    else ({"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[.time_unit // "ns"]) as $unit
         | ((.clock_agreed // 1) == 0) as $doubted
         | ($doubted or .iterations * .real_time * $unit < 0.001) as $out
         | (if $out then 0 else .bytes_per_cycle // .loads_per_cycle // 0 end) as $bpc
         | . + {samples: 1, left_out: (if $out then 1 else 0 end), left_out_for_clock: (if $doubted then 1 else 0 end),
                bytes_per_cycle: $bpc, bytes_per_cycle_median: $bpc,
                bytes_per_second: (if $out then 0 else .bytes_per_second end),
                call_ns: (if $out then 0 else .real_time * $unit * 1e9 end)} end;

  ["std::equal", "copyReversed", "recursive"] as $peers

  | .context as $c
  # The callers'"'"' workloads, workload/<workload>/<test>, have tables of their own.
  | (.benchmarks | map(select(.run_type == "iteration" and (.run_name | startswith("workload/"))))) as $workloadRuns
  | [.benchmarks[] | select(.error_occurred != true and (.run_name | startswith("workload/") | not))]
  | (map(select(.run_type == "iteration")) | length > 0 and all(.[]; .samples == null)) as $earlier
  | if $earlier then map(asOneSample) else . end
  | if any(.[]; .run_type == "iteration" and .samples == null)
    then error("table.sh: some rows of these results hold samples counts and some do not: they are not one run'"'"'s")
    elif all(.[]; .run_type != "iteration")
    then error("table.sh: these results hold only aggregates (--benchmark_report_aggregates_only): the bests are in the repetitions")
    else . end
  | group_by(.run_name)
  | map((.[0].run_name | sub("/(manual|real)_time$"; "") | split("/")) as $path
        | ($path[-1] | tonumber? // null) as $size
        | (if $size == null then $path else $path[:-1] end | join("/")) as $method
        # A placement, @16; or in the earliest results, a copy, #1.
        | ($method | capture("^(?<label>.*) (?<placement>[@#][0-9]+)$") // {label: $method, placement: null}) as $m
        | map(select(.run_type == "iteration")) as $all
        | ($all | map(select(.bytes_per_cycle > 0))) as $clean
        | {name: .[0].run_name, method: $m.label, placement: $m.placement, size: $size,
           peer: ($peers | index($m.label) != null),
           build: ($m.placement != null and ($peers | index($m.label) == null)),
           repetitions: .[0].repetitions, ran: ($all | length), unclean: ($all - $clean),
           samples: ($all | map(.samples) | add), leftOut: ($all | map(.left_out) | add),
           leftOutForClock: ($all | map(.left_out_for_clock) | add),
           canaryBest: ($all | map(.canary_best) | max),
           bpc: (if $clean | length == 0 then null
                 else {best: ($clean | map(.bytes_per_cycle) | max),
                       median: ($clean | map(.bytes_per_cycle_median) | median)} end),
           gbs: (if $clean | length == 0 then null else $clean | map(.bytes_per_second) | max / 1e9 end),
           ns: (if $clean | length == 0 then null else $clean | map(.call_ns) | min end)}
        # What the reader must know of the row: which repetitions it lacks.
        | . + {notes: ([
            (if .repetitions != null and .ran < .repetitions
             then "\(.repetitions - .ran) of its \(.repetitions) repetitions are missing" else empty end),
            (if .ran > 0 and (.unclean | length) == .ran
             then "no clean sample in any of its repetitions: \(.unclean[0].label // "no figures")"
             else empty end)])}) as $rows
  | def at($m; $s): first($rows[] | select(.method == $m and .size == $s)) // null;
  def mark: if . != null and (.notes | length > 0) then " !" else "" end;
  def cell: if . == null then "–" else "\(.best | fixed2) (\(.median | fixed2))" end;
  def leftOut: "\(.leftOut | thousands) of \(.samples | thousands)";
  268435456 as $far

  # The limits: each the best clean sample of its row, with the spread
  # of that row'"'"'s clean samples.
  # The load limit is loadLimit'"'"'s best. The canaries make the same loads,
  # but each is one burst of some 20,000 cycles with the clock'"'"'s own cost
  # taken off, which can leave a burst short, and their best is the highest
  # of some thousands: it reads above the loads a core can issue (4.04 on a
  # core of four), and is shown, never taken.
  | def spread: if . == null or .bpc == null then 0 else 1 - .bpc.median / .bpc.best end;
  (first($rows[] | select(.method == "loadLimit")) // null) as $loadRow
  | ($loadRow.bpc.best | need("bytes_per_cycle from loadLimit")) as $loads
  | ($rows | map(.canaryBest // empty) | max // 0) as $canaryBest
  | (at("twoStreams"; $far)) as $streamRow
  | ($streamRow.bpc.best | need("bytes_per_cycle from twoStreams at 256 MiB")) as $streams
  | ([$loads, $streams] | min) as $farLimit
  # A share of a limit, flagged above 100%; an error where the row'"'"'s
  # median sample reads above the limit by more than the limit'"'"'s spread.
  | def share($limit; $spread; $what; $row):
      if . == null or $limit == null then "–"
      else (. / $limit) as $s
           | ($row.bpc.median / $limit) as $m
           | if $m > 1 + $spread then error("table.sh: \($row.name) reads \($m | percent) of \($what) at its median sample, beyond the spread of the limit'"'"'s samples (\($spread * 100 | . * 10 | round / 10)%): that limit was not measured at its best; run again")
             elif $s > 1 then "\($s | percent) ~" else $s | percent end end;
  ($c.caches // [] | map(select(.type == "Data" and .level == 1)) | first | .size // null) as $l1d
  | ($rows | map(select(.build) | .method) | unique | sort_by(if startswith("g++") then 0 else 1 end)) as $builds
  # Each workload and test: its best call over its repetitions, in ns and in
  # core cycles, each that of the best clean sample.
  | ($workloadRuns
     | map(. + (.run_name | capture("^workload/(?<workload>[^/]+)/(?<callee>[^/]+?)(/iterations:[0-9]+)?/manual_time$")
                // error("table.sh: \(.run_name) is named unlike workload/<workload>/<test>")))
     | group_by([.workload, .callee])
     | map((.[0].callee | capture("^(?<label>.*) (?<placement>@[0-9]+)$") // {label: ., placement: null}) as $m
           | map(select(.error_occurred != true)) as $all
           | map(select(.error_occurred == true) | .error_message) as $errors
           | ($all | map(select(.call_ns > 0))) as $clean
           | {name: .[0].run_name, workload: .[0].workload,
              test: (if $m.label == "isPalindrome" then "as built here" else $m.label end), placement: $m.placement,
              skipped: ($errors | length > 0 and all(.[]; startswith("skipped, "))), errors: $errors,
              repetitions: .[0].repetitions, ran: ($all | length),
              samples: ($all | map(.samples) | add // 0), leftOut: ($all | map(.left_out) | add // 0),
              leftOutForClock: ($all | map(.left_out_for_clock) | add // 0),
              ns: ($clean | map(.call_ns) | min), cycles: ($clean | map(.call_cycles) | min),
              runs: ($clean | map({ns: .call_ns, cycles: .call_cycles}))}
           | . + {notes: (if .skipped then [] else [
               (if .repetitions != null and .ran < .repetitions
                then "\(.repetitions - .ran) of its \(.repetitions) repetitions are missing" else empty end),
               (if .ran > 0 and .ns == null then "no clean sample in any of its repetitions" else empty end),
               (.errors | unique[] | "reported an error: \(.)")] end)})) as $workloadRows
  | ([$rows[], $workloadRows[] | .samples] | add) as $samples
  | ([$rows[], $workloadRows[] | .leftOut] | add) as $leftOut
  | ([$rows[], $workloadRows[] | .leftOutForClock] | add) as $leftOutForClock
  | "Machine: \($c.cpu_model | need("cpu_model in the context")) (\($c.cpu_vendor // "?"), family \($c.cpu_family // "?"), model \($c.cpu_model_number // "?")), "
    + "L1d \(if $l1d == null then "?" else $l1d / 1024 end) KiB, \($c.num_cpus) CPUs; run \($c.date)."
    + (if $c.machine_note then " \($c.machine_note)" else "" end),
    "",
    (if $earlier
     then "Made by an earlier benchmark, whose every repetition was one timed loop, with no canary: each repetition is read here as one sample, "
          + "and every figure is the best repetition of its row over the run: \($samples | thousands) repetitions, "
          + "of which \($leftOut | thousands) were left out, \($leftOutForClock | thousands) for clock estimates that disagreed and the rest for a loop of under a millisecond. "
          + "Bytes per cycle are given as best (median of the repetitions); shares of a limit are best against best; "
     else "Every figure is the best clean sample of its row over the run: \($samples | thousands) samples of some 0.2 ms each, "
          + "of which \($leftOut | thousands) were left out, \($leftOutForClock | thousands) for a clock that moved and the rest for a canary off the core'"'"'s usual rate. "
          + "Bytes per cycle are given as best (median of the clean samples); shares of a limit are best against best; " end)
    + "~ flags a share above 100%, the noise of a best sample: the row'"'"'s median reads no further above the limit than the spread of the limit'"'"'s own clean samples, its best against their median.",
    "",
    "Limits measured in the same run, in bytes per core cycle: the load limit, \($loads | fixed2), the best clean sample of "
    + "independent byte loads (loadLimit) \($loadRow.bpc | cell)\($loadRow | mark); "
    + (if $earlier then "" else "the same loads as a canary around each sample read up to \($canaryBest | fixed2), short bursts whose best reads high, and set no limit; " end) + "two streams from memory, one up and one down, \($streamRow.bpc | cell)\($streamRow | mark). "
    + "At 256 MiB the limit is the lower of the two, \($farLimit | fixed2). The ceiling at each size: byte loads alone, "
    + "as a test reads a range of that size, with no compares, the best of without hints (byteStreams unhinted), with hints 512 bytes ahead (byteStreams) "
    + "and, where measured, without hints with a nop between one pair of loads and the next (byteStreams spaced); "
    + "where it is below the load limit, the caches hold a test back. On short ranges, the same loads in a call on the range (byteStreams called) give the ceiling with the cost of a call.",
    (($rows | map(select(.build and .size != null) | .size) | unique)[] as $s
     | (if $s == $far then $farLimit else $loads end) as $limit
     | (if $s == $far and $streams < $loads then $streamRow else $loadRow end | spread) as $limitSpread
     | at("byteStreams"; $s) as $hinted
     | at("byteStreams unhinted"; $s) as $unhinted
     | at("byteStreams spaced"; $s) as $spaced
     | at("byteStreams called"; $s) as $called
     # Results made before the ceiling was measured without hints have
     # none: byteStreams alone there had the loop'"'"'s own hints. Those made
     # before the spaced loads were measured take the better of the two.
     | (if $hinted == null or $unhinted == null then null
        else [$hinted, $unhinted, $spaced] | map(select(. != null and .bpc != null)) | max_by(.bpc.best) end) as $ceilingRow
     | ($ceilingRow.bpc.best // null) as $ceiling
     | ($called.bpc.best // null) as $inACall
     | def streamsCell($row): if $row == null then "not measured" else "\($row.bpc | cell)\($row | mark)" end;
     "",
       "At \($s | size), against the \(if $s == $far then "lower limit" else "load limit" end), \($limit | fixed2); "
       + (if $hinted == null and $unhinted == null then "the ceiling not measured at this size"
          elif $unhinted == null then "the ceiling not measured at this size, byte loads with hints only, \(streamsCell($hinted))"
          else "the ceiling, \(if $ceiling == null then "–" else $ceiling | fixed2 end): byte loads without hints \(streamsCell($unhinted)), with hints \(streamsCell($hinted))"
               + (if $spaced == null then "" else ", spaced \(streamsCell($spaced))" end) end)
       + (if $called == null then "" else "; in a call, \(streamsCell($called))" end) + ":",
       "",
       "| build | placements | best placement | bytes per cycle | of the limit | of the ceiling | of it in a call | worst placement | bytes per cycle | of the limit | of the ceiling | of it in a call | samples left out |",
       "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
       (($builds + ["isPalindrome"])[] as $build
        | [$rows[] | select(.size == $s and .method == $build and (.build or $build == "isPalindrome"))] as $copies
        | select($copies | length > 0)
        | ($copies | map(select(.bpc != null)) | sort_by(.bpc.best)) as $ranked
        | (if $ranked | length > 0 then $ranked[-1] else null end) as $best
        | (if $ranked | length > 0 then $ranked[0] else null end) as $worst
        | def placed: if . == null then "–" else .placement // "–" end;
        def figures($row): ($row.bpc.best // null) as $b
          | "\($row.bpc | cell)\($row | mark) | \($b | share($limit; $limitSpread; "the limit"; $row))"
            + " | \($b | share($ceiling; $ceilingRow | spread; "the ceiling"; $row))"
            + " | \($b | share($inACall; $called | spread; "the ceiling in a call"; $row))";
        "| \(if $build == "isPalindrome" then "as built here" else $build end) | \($copies | length)"
        + (if ($copies | length) > ($ranked | length) then " (\(($copies | length) - ($ranked | length)) without a clean sample) !" else "" end)
        + " | \($best | placed) | \(figures($best)) | \($worst | placed) | \(figures($worst)) | "
        + "\({leftOut: ($copies | map(.leftOut) | add), samples: ($copies | map(.samples) | add)} | leftOut) |")),
    "",
    ([$rows[] | select(.method == "isPalindrome" or .peer) | .method] | unique
     | map(select(. as $m | ["isPalindrome"] + $peers | index($m) != null))
     | sort_by(. as $m | ["isPalindrome"] + $peers | index($m))) as $methods
  # A method at a size: its best over its placements, and the worst
  # placement'"'"'s best beside it.
  | def across($m; $s): [$rows[] | select(.method == $m and .size == $s and .gbs != null)] | sort_by(.gbs);
  def gbsCell($m; $s): across($m; $s) as $r
      | [$rows[] | select(.method == $m and .size == $s)] as $all
      | if $r | length == 0 then (if $all | length > 0 then "– !" else "–" end)
        elif $r[-1].placement == null then "\($r[-1].gbs | fixed2)\($r[-1] | mark)"
        else "\($r[-1].gbs | fixed2) \($r[-1].placement)"
             + (if ($r | length) > 1 then " (\($r[0].gbs | fixed2) \($r[0].placement))" else "" end)
             + (if $all | any(.notes | length > 0) then " !" else "" end) end;
  "GB/s of range tested, by method and size: each method'"'"'s best, at its best placement and, in brackets, at its worst; isPalindrome as built here, where the linker put it:",
    "",
    "| size | " + ($methods | join(" | ")) + " | isPalindrome ÷ std::equal |",
    "|---:|" + ($methods | map("---:") | join("|")) + "|---:|",
    ($rows | map(select(.method == "isPalindrome" and .size != null) | .size) | unique[] as $s
     | "| \($s | size) | " + ($methods | map(gbsCell(.; $s)) | join(" | ")) + " | "
       + ([(across("isPalindrome"; $s) | last | .gbs), (across("std::equal"; $s) | last | .gbs)] as [$mine, $peer]
          | if $mine == null or $peer == null then "–" else $mine / $peer | fixed2 end) + " |"),
    "",
    ([$rows[] | select(.method == "isPalindrome/firstPairDiffers" and .ns != null)] | sort_by(.size)) as $first
  | (if $first | length > 0
     then "When the first pair differs, a call takes, in ns (best):", "",
          "| " + ($first | map(.size | size) | join(" | ")) + " |",
          "|" + ($first | map("---:") | join("|")) + "|",
          "| " + ($first | map("\(.ns | fixed2)\(mark)") | join(" | ")) + " |", ""
     else empty end),
    # The workloads: the words first, then the mixes by length, share of
    # palindromes and where a non-palindrome first differs, the first pair
    # before any pair.
    (def workloadOrder: if . == "words" then [0]
         else (capture("^1-(?<n>[0-9]+) B, (?<p>[0-9]+)%(, (?<d>.*))?$") // {n: "0", p: "0", d: .})
              | [1, (.n | tonumber), (.p | tonumber),
                 (.d // "" | if startswith("first") then 0 elif startswith("any") then 1 else 2 end), .d // ""] end;
     ["std::equal", "index loop"] as $workloadPeers
     | "first pair only (floor)" as $floor
     | ($workloadRows | map(select(.skipped | not))) as $measured
     | ($measured | map(.workload) | unique | sort_by(workloadOrder)) as $workloads
     # The peers as a usual build compiles them: "index loop (g++ -O2)".
     | def builtBy: capture("^(std::equal|index loop) [(](?<build>.*)[)]$").build;
     def buildOrder: if startswith("g++") then 0 else 1 end;
     ($measured | map(select(.test | builtBy != null) | .test) | unique
      | sort_by((builtBy | buildOrder), builtBy, .)) as $buildPeers
     | ($measured | map(.test as $t | select(.placement != null and (($workloadPeers + [$floor] + $buildPeers) | index($t) == null)) | .test) | unique
        | sort_by(buildOrder)) as $workloadBuilds
     | (["as built here"] + $workloadBuilds + $workloadPeers + $buildPeers + [$floor]) as $tests
     | ($tests - $workloadPeers - $buildPeers) as $columns
     | def copies($w; $t): [$measured[] | select(.workload == $w and .test == $t)];
     def ranked($w; $t): copies($w; $t) | map(select(.ns != null)) | sort_by(.ns);
     def ratio($row; $peer): if $row == null or $peer == null then "–" else "\($row.ns / $peer.ns | fixed2)×" end;
     # The typical call of a test: the median over its runs, each the best
     # clean sample of one repetition at one placement. The same code costs
     # a word some two cycles more or less from one process to the next,
     # from one address to the next and now and then within a process, so
     # that the best of a few runs is a draw; the median of every run is
     # what like is compared with like on.
     def typical($w; $t): [copies($w; $t)[] | .runs[]] as $runs
       | if ($runs | length) == 0 then null
         else {test: $t, runs: ($runs | length), ns: ($runs | map(.ns) | median), cycles: ($runs | map(.cycles) | median)} end;
     # The fastest of some tests, by their best placement (a row of it) or
     # by their typical call.
     def fastest($w; $tests; $by): [$tests[] as $t | if $by == "best" then ranked($w; $t)[0] else typical($w; $t) end
                                    | select(. != null)] | min_by(.ns);
     # A usual build, and its peers, against the faster of the peers that
     # build compiles (the unpadded builds against their padded build'"'"'s);
     # the rest, and a run without them, against the benchmark'"'"'s own.
     def peerOf($w; $t; $by): ($t | (builtBy // sub(" unpadded$"; ""))) as $build
       | fastest($w; $workloadPeers | map("\(.) (\($build))"); $by) // fastest($w; $workloadPeers; $by);
     def called($row): if $row == null then "–" else "\($row.ns | fixed2) ns, \($row.cycles | fixed2) cycles" end;
     def placed: if . == null then "–" else .placement // "–" end;
     ($workloadRows | map(select(.skipped)) | unique_by(.workload) | map("- \(.workload): \(.errors[0])")) as $skipped
     | if ($workloads | length) == 0 and ($skipped | length) == 0 then empty
       else "Callers'"'"' workloads: each string tested on its whole range, in working sets of at most 4,096 strings (2,048 of up to 256 bytes), each shuffled again before every pass, outside the timed part. "
            + "Each test against its faster peer, the faster of std::equal and the index loop at its best placement: each usual build against the two as that build compiles them "
            + "(an unpadded build against its padded build'"'"'s), isPalindrome as built here, where the linker put it, and the floor against the benchmark'"'"'s own, built as it is; "
            + "the ratio of a call at the test'"'"'s worst placement and, in brackets, at its best. "
            + "first pair only (floor) compares the first pair alone: a floor, whose verdicts are wrong, and no peer.",
            "",
            (if ($workloads | length) == 0 then empty else
             "| workload | faster peer | " + ($columns | join(" | ")) + " |",
             "|---|---|" + ($columns | map("---:") | join("|")) + "|",
             ($workloads[] as $w | fastest($w; $workloadPeers; "best") as $peer
              | "| \($w) | " + (if $peer == null then "–" else "\(called($peer)), \($peer.test) \($peer.placement // "")" end) + " | "
                + ($columns | map(. as $t | peerOf($w; $t; "best") as $own | ranked($w; $t) as $r
                    | if ($r | length) == 0 then (if (copies($w; $t) | length) > 0 then "– !" else "–" end)
                      elif ($r | length) == 1 then ratio($r[0]; $own)
                      else "\(ratio($r[-1]; $own)) (\(ratio($r[0]; $own)))" end
                      + (if ($r | length) > 0 and (copies($w; $t) | any(.notes | length > 0)) then " !" else "" end))
                   | join(" | ")) + " |"),
             "",
             "Like against like: each test'"'"'s median call over its runs, each run the best clean sample of one repetition at one placement, "
             + "against the faster of std::equal and the index loop taken the same way, as above; in brackets, how many runs each median is of. "
             + "The best of a few runs is a draw: the same code costs a word some two cycles more or less from one process, or one address, to the next.",
             "",
             "| workload | faster peer, median | " + ($columns | join(" | ")) + " |",
             "|---|---|" + ($columns | map("---:") | join("|")) + "|",
             ($workloads[] as $w | fastest($w; $workloadPeers; "typical") as $peer
              | "| \($w) | " + (if $peer == null then "–" else "\(called($peer)), \($peer.test) (\($peer.runs))" end) + " | "
                + ($columns | map(. as $t | typical($w; $t) as $mine
                    | if $mine == null then (if (copies($w; $t) | length) > 0 then "– !" else "–" end)
                      else "\(ratio($mine; peerOf($w; $t; "typical"))) (\($mine.runs))" end
                      + (if $mine != null and (copies($w; $t) | any(.notes | length > 0)) then " !" else "" end))
                   | join(" | ")) + " |"),
             "",
             "The same calls in ns and core cycles, each the best clean sample of its row over the run:",
             "",
             "| workload | test | placements | best placement | a call | worst placement | a call | worst ÷ its faster peer | samples left out |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|",
             ($workloads[] as $w
              | $tests[] as $t | peerOf($w; $t; "best") as $peer | copies($w; $t) as $all | select($all | length > 0) | ranked($w; $t) as $r
              | (if ($r | length) > 0 then $r[0] else null end) as $best
              | (if ($r | length) > 0 then $r[-1] else null end) as $worst
              | "| \($w) | \($t) | \($all | length)"
                + (if ($all | length) > ($r | length) then " (\(($all | length) - ($r | length)) without a clean sample) !" else "" end)
                + " | \($best | placed) | \(called($best)) | \($worst | placed) | \(called($worst)) | \(ratio($worst; $peer)) | "
                + "\({leftOut: ($all | map(.leftOut) | add), samples: ($all | map(.samples) | add)} | leftOut) |"),
             "" end),
            (if ($skipped | length) == 0 then empty else "Workloads skipped:", "", $skipped[], "" end)
       end),
    ([$rows[], $workloadRows[]] | map(select(.notes | length > 0)) | if length == 0 then empty
     else "Rows marked !:", "", (.[] | "- \(.name): \(.notes | join("; ")).") end)
' <<<"$results"
