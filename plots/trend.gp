# The trend of every station's yearly fractal dimension on a map, from the
# table of dimsummary --table --trend as dimplot reduces it: longitude,
# latitude, the Theil-Sen slope per decade, the Mann-Kendall p-value and a
# label a row. Rising slopes are red triangles up, falling ones blue
# triangles down, their size the slope's size; filled where p < 0.05,
# hollow where the trend is not significant.
#
#   dimplot trend summary.csv
#
# "name" says what the values are, "kmax_used" the kmax and "source" the table.
if (!exists("input")) input = 'trend.dat'
if (!exists("output")) output = 'trend.png'
if (!exists("source")) source = input
if (!exists("name") || name eq input) name = ''

set terminal pngcairo size 1050,700 noenhanced
set output output
finite(y) = (y == y && abs(y) < 1e308) ? y : NaN
stats input using 1:(finite($3)) nooutput
points = exists("STATS_records") ? STATS_records : 0
largest = points > 0 ? (abs(STATS_min_y) > abs(STATS_max_y) ? abs(STATS_min_y) : abs(STATS_max_y)) : 0
what = (name ne '' ? name . ', ' : '') . (exists("kmax_used") ? sprintf("kmax %d, ", kmax_used) : '')
set title sprintf("Trend of the yearly fractal dimension per decade (Theil-Sen; filled: Mann-Kendall p < 0.05)\n%s%s", what, source)
set xlabel "longitude"
set ylabel "latitude"
set grid
set key outside right top vertical Left reverse
size(s) = largest > 0 ? 1.2 + 2.3 * abs(s) / largest : 1.5
# A station's latitude where it is of the kind drawn, else left out.
only(y, kind) = kind ? y : NaN
significant(p) = p < 0.05
if (points == 0) {
  set label 1 "no station with a trend and a place" at graph 0.5, 0.5 center
  set xrange [0:1]
  set yrange [0:1]
  plot NaN notitle
} else {
  set offsets graph 0.05, graph 0.05, graph 0.12, graph 0.05
  plot input using 1:(only($2, $3 > 0 && significant($4))):(size($3)) with points pointtype 9 pointsize variable lc rgb '#c0392b' title "rising, p < 0.05", \
       input using 1:(only($2, $3 > 0 && !significant($4))):(size($3)) with points pointtype 8 pointsize variable lc rgb '#c0392b' title "rising, not significant", \
       input using 1:(only($2, $3 < 0 && significant($4))):(size($3)) with points pointtype 11 pointsize variable lc rgb '#2e5eaa' title "falling, p < 0.05", \
       input using 1:(only($2, $3 < 0 && !significant($4))):(size($3)) with points pointtype 10 pointsize variable lc rgb '#2e5eaa' title "falling, not significant", \
       input using 1:(only($2, $3 == 0)) with points pointtype 6 pointsize 1.5 lc rgb '#555555' title "no change", \
       input using 1:2:5 with labels offset 0, 1.8 notitle
}
