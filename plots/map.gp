# The stations of an archive placed by their two descriptors, from
# inf_fr_ye.dat: the second (longitude in most archives) across, the first
# (latitude) up, each coloured by the dimension of its yearly means.
#
#   gnuplot -e "input='inf_fr_ye.dat'; output='map.png'" plots/map.gp
if (!exists("input")) input = 'inf_fr_ye.dat'
if (!exists("output")) output = 'map.png'

set terminal pngcairo size 900,700 noenhanced
set output output
finite(y) = (y == y && abs(y) < 1e308) ? y : NaN
stats input using 3:(finite($4)) nooutput
points = exists("STATS_records") ? STATS_records : 0
set title sprintf("Stations by their descriptors, coloured by fractal dimension (%s)", input)
set xlabel "second descriptor (longitude)"
set ylabel "first descriptor (latitude)"
set grid
set key off
set cblabel "fractal dimension of the yearly means"
if (points == 0) {
  set label 1 "no station with a dimension" at graph 0.5, 0.5 center
  set xrange [0:1]
  set yrange [0:1]
  plot NaN notitle
} else {
  set offsets graph 0.05, graph 0.05, graph 0.05, graph 0.05
  plot input using 3:2:(finite($4)) with points pointtype 7 pointsize 2 palette, \
       input using 3:2:1 with labels offset 0, 1.2 notitle
}
