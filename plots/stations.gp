# Every station of an archive at a glance, from inf_fr_m.dat: the mean yearly
# fractal dimension of each station as a point, its smallest and largest as
# a bar, in station list order, labelled by number.
#
#   gnuplot -e "input='inf_fr_m.dat'; output='stations.png'" plots/stations.gp
#
# dimplot adds a seventh column, the station's own id where stations.csv
# gives it, which labels it instead (label_column=7); "name" says what the values are (the
# element and unit), "kmax_used" the kmax and "source" the file.
if (!exists("input")) input = 'inf_fr_m.dat'
if (!exists("output")) output = 'stations.png'
if (!exists("source")) source = input
if (!exists("label_column")) label_column = 1
if (!exists("name") || name eq input) name = ''

set terminal pngcairo size 1000,600 noenhanced
set output output
finite(y) = (y == y && abs(y) < 1e308) ? y : NaN
stats input using 0:(finite($4)) nooutput
points = exists("STATS_records") ? STATS_records : 0
what = (name ne '' ? name . ', ' : '') . (exists("kmax_used") ? sprintf("kmax %d, ", kmax_used) : '')
set title sprintf("Yearly fractal dimension of every station: mean, smallest and largest\n%s%s", what, source)
set xlabel "station, in list order"
set ylabel "fractal dimension"
set grid ytics
set key off
if (points == 0) {
  set label 1 "no station with a dimension" at graph 0.5, 0.5 center
  set xrange [0:1]
  set yrange [0:1]
  plot NaN notitle
} else {
  set xrange [-0.5 : STATS_max_x + 0.5]
  # The stations under their bars: every one for a short list, every
  # step-th of a long one, so that about 30 labels stand on the axis.
  step = STATS_max_x < 30 ? 1 : int(STATS_max_x / 30) + 1
  label(i) = int($0) % step == 0 ? stringcolumn(i) : ""
  set xtics 1 rotate by -45
  set xtics format ""
  plot input using 0:(finite($4)):(finite($5)):(finite($6)):xticlabels(label(label_column)) with yerrorbars pointtype 7
}
