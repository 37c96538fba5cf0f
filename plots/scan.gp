# The dimension of one series for every kmax, from "higuchi --scan": where
# the curve levels off, kmax no longer changes the estimate.
#
#   higuchi --scan --kmax=60 year.txt > scan.dat
#   gnuplot -e "input='scan.dat'; output='scan.png'" plots/scan.gp
if (!exists("input")) input = 'scan.dat'
if (!exists("output")) output = 'scan.png'
if (!exists("name")) name = input

set terminal pngcairo size 800,600 noenhanced
set output output
finite(y) = (y == y && abs(y) < 1e308) ? y : NaN
stats input using 1:(finite($2)) nooutput
points = exists("STATS_records") ? STATS_records : 0
set title sprintf("Fractal dimension against kmax\n%s", name)
set xlabel "kmax"
set ylabel "fractal dimension"
set grid
set key off
if (points == 0) {
  set label 1 "no kmax with a dimension" at graph 0.5, 0.5 center
  set xrange [0:1]
  set yrange [0:1]
  plot NaN notitle
} else {
  plot input using 1:(finite($2)) with linespoints pointtype 7
}
