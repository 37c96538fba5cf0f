# Every station of an archive at a glance, from inf_fr_m.dat: the mean yearly
# fractal dimension of each station as a point, its smallest and largest as
# a bar, in station list order.
#
#   gnuplot -e "input='inf_fr_m.dat'; output='stations.png'" plots/stations.gp
if (!exists("input")) input = 'inf_fr_m.dat'
if (!exists("output")) output = 'stations.png'

set terminal pngcairo size 1000,600 noenhanced
set output output
finite(y) = (y == y && abs(y) < 1e308) ? y : NaN
stats input using 0:(finite($4)) nooutput
points = exists("STATS_records") ? STATS_records : 0
set title sprintf("Yearly fractal dimension of every station (%s): mean, smallest and largest", input)
set xlabel "station, in list order"
set ylabel "fractal dimension"
set grid
set key off
if (points == 0) {
  set label 1 "no station with a dimension" at graph 0.5, 0.5 center
  set xrange [0:1]
  set yrange [0:1]
  plot NaN notitle
} else {
  set xrange [-0.5 : STATS_max_x + 0.5]
  if (STATS_max_x < 30) {
    set xtics 1
  }
  # The station numbers under their bars, for a list short enough to read.
  if (STATS_max_x < 30) {
    plot input using 0:(finite($4)):(finite($5)):(finite($6)):xticlabels(1) with yerrorbars pointtype 7
  } else {
    plot input using 0:(finite($4)):(finite($5)):(finite($6)) with yerrorbars pointtype 7
  }
}
