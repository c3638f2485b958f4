#!/usr/bin/env bash
# The goal table of the performance work from the results file that
# bench/pipeline/run.sh writes (one line per run: case pipeline phase, then
# draw->decoded median and p95, pictures/s, capture->decoded median and
# p95, sender CPU %, sender CPU ms per picture, X server CPU %, kbit/s,
# decode errors, torn %). Each figure is median (min-max) over the runs;
# ratios are of medians. A column stays "-" where its pipeline did not run.
#
#   bench/pipeline/goal_table.sh RESULTS
set -euo pipefail
awk '
  function fmt(v) { return (v >= 100) ? sprintf("%.0f", v) : (v < 10 ? sprintf("%.2f", v) : sprintf("%.1f", v)) }
  function sorted(key, col, a,    n, i, j, t, v) {
    n = 0
    for (i = 1; i <= count[key]; i++) {
      if (col == "whole") {
        if (value[key, i, 6] == "-" || value[key, i, 14] == "-") continue
        v = value[key, i, 6] * (1 - value[key, i, 14] / 100)
      } else {
        v = value[key, i, col]
        if (v == "-" || v == "") continue
      }
      a[++n] = v + 0
    }
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n
  }
  function median(key, col,    a, n) {
    n = sorted(key, col, a)
    if (n == 0) return ""
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function cell(key, col,    a, n, m) {
    n = sorted(key, col, a)
    if (n == 0) return "-"
    m = (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    return n == 1 ? fmt(m) : fmt(m) " (" fmt(a[1]) "-" fmt(a[n]) ")"
  }
  function ratio(k1, c1, k2, c2,    a, b) {
    a = median(k1, c1); b = median(k2, c2)
    if (a == "" || b == "" || b == 0) return "-"
    return sprintf("%.2f ×", a / b)
  }
  function row(label, kase, phase, col, goal,    line, p) {
    line = "| " label
    for (p = 1; p <= 4; p++) line = line " | " cell(kase " " pipe[p] " " phase, col)
    print line " | " goal " |"
  }
  {
    key = $1 " " $2 " " $3
    count[key]++
    for (c = 4; c <= NF; c++) value[key, count[key], c] = $c
    if ($1 ~ /^1080p/ && (small == "" || $1 == "1080p-8cpu")) small = $1
    if ($1 ~ /^2160p/ && large == "") large = $1
  }
  END {
    pipe[1] = "ours"; pipe[2] = "ours-base"; pipe[3] = "ffmpeg"; pipe[4] = "gstreamer"
    print "| case | ours | starting build (--baseline) | ffmpeg | GStreamer | goal |"
    print "|---|---|---|---|---|---|"
    row("2160p whole screen: whole pictures/s", large, "whole", "whole", "≥ 58")
    row("2160p whole screen: torn pictures %", large, "whole", 14, "≤ 1 %")
    row("1080p demo: painted→decoded median ms", small, "moving", 4, "≤ 1.05 × the starting build")
    row("1080p whole: painted→decoded median ms", small, "whole", 4, "≤ 1.05 × the starting build")
    row("2160p heavy (a full-screen image a frame): painted→decoded median ms", large, "heavy", 4, "≤ 11 ms")
    row("2160p heavy: sender CPU %", large, "heavy", 9, "no more than the starting build")
    row("2160p whole: painted→decoded median ms", large, "whole", 4, "≤ 16 ms")
    row("1080p demo: sender CPU %", small, "moving", 9, "")
    line = "| 1080p demo: CPU against ffmpeg"
    for (p = 1; p <= 4; p++)
      line = line " | " (pipe[p] == "ffmpeg" ? "1 ×" : ratio(small " " pipe[p] " moving", 9, small " ffmpeg moving", 9))
    print line " | ≤ 0.25 × |"
    line = "| cost growth, demo: CPU ms per picture 2160p ÷ 1080p"
    for (p = 1; p <= 4; p++) line = line " | " ratio(large " " pipe[p] " moving", 10, small " " pipe[p] " moving", 10)
    print line " | ≤ 2.2 × |"
    print "| sway, painted→decoded with a native Wayland scene | bench/capture_sources/run.sh | | | | within 1.5 ms of X |"
  }' "$1"
