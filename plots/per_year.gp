# One station's per-year fractal dimensions over the years, from its
# per-year dimension file (years whose dimension is nan or inf are left out).
#
#   gnuplot -e "input='F7001v4.dat'; output='per_year.png'" plots/per_year.gp
#
# "name" may name the station in the title, as dimplot does with its id and
# name or its number and descriptors, and "kmax_used" the kmax.
if (!exists("input")) input = 'F7001v4.dat'
if (!exists("output")) output = 'per_year.png'
if (!exists("name")) name = input

set terminal pngcairo size 800,600 noenhanced
set output output
finite(y) = (y == y && abs(y) < 1e308) ? y : NaN
stats input using 1:(finite($2)) nooutput
points = exists("STATS_records") ? STATS_records : 0
set title exists("kmax_used") ? sprintf("Per-year fractal dimension, kmax %d\n%s", kmax_used, name) \
                              : sprintf("Per-year fractal dimension\n%s", name)
set xlabel "year"
set ylabel "fractal dimension"
set grid
set format x "%.0f"
if (points == 0) {
  set label 1 "no year with a dimension" at graph 0.5, 0.5 center
  set xrange [0:1]
  set yrange [0:1]
  plot NaN notitle
} else {
  # Whole years only: one tick a year for a short record, gnuplot's own
  # steps (whole numbers once the record is long) otherwise.
  span = STATS_max_x - STATS_min_x
  if (span < 12) {
    set xtics 1
  }
  set xrange [STATS_min_x - 0.5 : STATS_max_x + 0.5]
  margin = (STATS_max_y - STATS_min_y) * 0.1 + 0.05
  set yrange [STATS_min_y - margin : STATS_max_y + margin]
  plot input using 1:(finite($2)) with linespoints pointtype 7 title "dimension of the year"
}
