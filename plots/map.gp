# The stations of an archive on a map, from inf_fr_ye.dat: each placed by
# its two descriptors, the second across and the first up, and coloured by
# the dimension of its yearly means in steps a reader can tell apart.
#
#   gnuplot -e "input='inf_fr_ye.dat'; output='map.png'" plots/map.gp
#
# dimplot hands it the stations placed by the latitude and longitude of
# stations.csv where the archive has one, with each station's id as a fifth
# column (label_column=5), and names the axes (xname, yname), what the
# values are ("name"), the kmax ("kmax_used") and the file ("source").
if (!exists("input")) input = 'inf_fr_ye.dat'
if (!exists("output")) output = 'map.png'
if (!exists("source")) source = input
if (!exists("name") || name eq input) name = ''
if (!exists("xname")) xname = 'second descriptor (longitude in most archives)'
if (!exists("yname")) yname = 'first descriptor (latitude in most archives)'
if (!exists("label_column")) label_column = 1

set terminal pngcairo size 900,700 noenhanced
set output output
finite(y) = (y == y && abs(y) < 1e308) ? y : NaN
stats input using 3:(finite($4)) nooutput
points = exists("STATS_records") ? STATS_records : 0
what = (name ne '' ? name . ', ' : '') . (exists("kmax_used") ? sprintf("kmax %d, ", kmax_used) : '')
set title sprintf("Stations coloured by the fractal dimension of their yearly means\n%s%s", what, source)
set xlabel xname
set ylabel yname
set grid
set key off
set cblabel "fractal dimension of the yearly means"
# Eight steps of a palette that runs from dark blue to yellow, even in
# lightness, so that neighbouring steps differ and it prints in grey.
set palette defined (0 '#30123b', 1 '#3e5fbd', 2 '#2aa5c8', 3 '#2fd28a', 4 '#a4e34a', 5 '#f5c63a', 6 '#f5772a', 7 '#b51f0b')
set palette maxcolors 8
if (points == 0) {
  set label 1 "no station with a dimension" at graph 0.5, 0.5 center
  set xrange [0:1]
  set yrange [0:1]
  plot NaN notitle
} else {
  set offsets graph 0.05, graph 0.05, graph 0.12, graph 0.05
  plot input using 3:2:(finite($4)) with points pointtype 7 pointsize 2.5 palette, \
       input using 3:2:(finite($4)) with points pointtype 6 pointsize 2.5 lc rgb 'black', \
       input using 3:2:label_column with labels offset 0, 1.4 notitle
}
