# The dimension of one series for every kmax, from "higuchi --scan": where
# the curve levels off, kmax no longer changes the estimate.
#
#   higuchi --scan --kmax=60 year.txt > scan.dat
#   gnuplot -e "input='scan.dat'; output='scan.png'" plots/scan.gp
if (!exists("input")) input = 'scan.dat'
if (!exists("output")) output = 'scan.png'

set terminal pngcairo size 800,600 noenhanced
set output output
set title sprintf("Fractal dimension against kmax (%s)", input)
set xlabel "kmax"
set ylabel "fractal dimension"
set grid
set key off
plot input using 1:2 with linespoints pointtype 7
