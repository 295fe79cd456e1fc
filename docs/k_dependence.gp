# The study's results against k0, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot k_dependence.gp
study = 'k-study'  # the study's folder
data = 'k_dependence.dat'
# from k-study/summary.csv: columns run, k0, pk, U, VA; one block per value of pk; NaN where a run did not complete
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'k_dependence.svg'
set datafile separator comma
set datafile columnheaders
set grid
set key outside right top
set multiplot layout 2,1
unset xlabel
set ylabel 'U (mV)'
plot data index 0 using 'k0':'U' with linespoints pointtype 7 title 'pk = 0.1', \
     data index 1 using 'k0':'U' with linespoints pointtype 7 title 'pk = 0.2', \
     data index 2 using 'k0':'U' with linespoints pointtype 7 title 'pk = 0.4'
set xlabel 'k0'
set ylabel 'VA (relative cell volume)'
plot data index 0 using 'k0':'VA' with linespoints pointtype 7 title 'pk = 0.1', \
     data index 1 using 'k0':'VA' with linespoints pointtype 7 title 'pk = 0.2', \
     data index 2 using 'k0':'VA' with linespoints pointtype 7 title 'pk = 0.4'
unset multiplot
