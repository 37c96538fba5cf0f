# One station's per-year fractal dimensions over the years, from its
# per-year dimension file (years whose dimension is nan are left out).
#
#   gnuplot -e "input='F7001v4.dat'; output='per_year.png'" plots/per_year.gp
if (!exists("input")) input = 'F7001v4.dat'
if (!exists("output")) output = 'per_year.png'

set terminal pngcairo size 800,600 noenhanced
set output output
set title sprintf("Per-year fractal dimension, %s", input)
set xlabel "year"
set ylabel "fractal dimension"
set yrange [1:2.2]
set grid
plot input using 1:2 with linespoints pointtype 7 title "dimension of the year"
