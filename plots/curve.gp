# The Higuchi curve of the last series estimated: ln(1/L(k)) against ln k,
# with the least-squares line whose slope is the fractal dimension.
#
#   gnuplot -e "input='higuchi.dat'; output='curve.png'" plots/curve.gp
if (!exists("input")) input = 'higuchi.dat'
if (!exists("output")) output = 'curve.png'

set terminal pngcairo size 800,600 noenhanced
set output output
set fit quiet
set fit logfile '/dev/null'
f(x) = dimension * x + offset
dimension = 1.5
offset = 1
fit f(x) input using (log($1)):(log($2)) via dimension, offset
set title sprintf("Higuchi curve of %s: slope (fractal dimension) %.4f", input, dimension)
set xlabel "ln k"
set ylabel "ln 1/L(k)"
set key top left
set grid
plot input using (log($1)):(log($2)) with points pointtype 7 title "ln 1/L(k)", \
     f(x) with lines linewidth 2 title "least-squares line"
