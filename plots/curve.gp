# The Higuchi curve of the last series estimated: ln(1/L(k)) against ln k,
# with the least-squares line whose slope is the fractal dimension.
#
#   gnuplot -e "input='higuchi.dat'; output='curve.png'" plots/curve.gp
#
# "name" names the series in the title ("the yearly means of station 7004
# (XX000007004, SAMPLE STATION 7004), TAVG (degrees C)"), as dimplot does.
# Points that are not finite (1/L(k) = inf where L(k) is 0, nan) are left
# out; a curve of one point or none is drawn with a note instead of a line.
if (!exists("input")) input = 'higuchi.dat'
if (!exists("output")) output = 'curve.png'
if (!exists("name")) name = input

set terminal pngcairo size 800,600 noenhanced
set output output
finite_log(y) = (y > 0 && y < 1e308) ? log(y) : NaN
# kmax counts every interval, those whose point is left out too.
stats input using 1 nooutput
kmax = exists("STATS_records") ? STATS_records : 0
undefine STATS_*
stats input using (log($1)):(finite_log($2)) nooutput
points = exists("STATS_records") ? STATS_records : 0
set xlabel "ln k"
set ylabel "ln 1/L(k)"
set key top left
set grid
if (points >= 2) {
  f(x) = dimension * x + offset
  dimension = 1.5
  offset = 1
  set fit quiet
  set fit logfile '/dev/null'
  fit f(x) input using (log($1)):(finite_log($2)) via dimension, offset
  set title sprintf("Higuchi curve, kmax %d: slope (fractal dimension) %.4f\n%s", kmax, dimension, name)
  plot input using (log($1)):(finite_log($2)) with points pointtype 7 title "ln 1/L(k)", \
       f(x) with lines linewidth 2 title "least-squares line"
} else {
  set title sprintf("Higuchi curve, kmax %d\n%s", kmax, name)
  set label 1 (points == 1 ? "one finite point: no slope, the dimension is undefined" \
                           : "no finite point: the dimension is undefined") at graph 0.5, 0.5 center
  if (points == 1) {
    plot input using (log($1)):(finite_log($2)) with points pointtype 7 title "ln 1/L(k)"
  } else {
    set xrange [0:1]
    set yrange [0:1]
    plot NaN notitle
  }
}
