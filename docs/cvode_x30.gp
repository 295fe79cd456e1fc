# The example cell with every rate x30, by the Euler steps of 0.1 and by CVODE.
# Redraw it in this folder with: gnuplot cvode_x30.gp
data = 'cvode_x30.dat'
set terminal svg size 800,760 noenhanced font 'sans,12' background rgb 'white'
set output 'cvode_x30.svg'
set datafile separator comma
set datafile columnheaders
set grid
euler = "with linespoints linewidth 1.2 pointtype 7 pointsize 0.5 linecolor rgb '#d55e00'"
cvode = "with lines linewidth 2 linecolor rgb '#0072b2'"
set multiplot layout 3,1 title 'The example cell with every rate x30: method = "euler" against method = "cvode"'
# One plot width and one time axis for the three panels, so that they line up.
set lmargin at screen 0.12
set rmargin at screen 0.96
set xrange [0:5]
unset xlabel
set ylabel 'na (mM)'
set key right top
plot data index 0 using 't':'na' @euler title 'Euler, step 0.1', \
     data index 1 using 't':'na' @cvode title 'CVODE, rtol 1e-8'
set ylabel 'U (mV)'
set key right center
plot data index 0 using 't':'U' @euler title 'Euler, step 0.1', \
     data index 1 using 't':'U' @cvode title 'CVODE, rtol 1e-8'
set logscale y
set format y '1e%T'
set ylabel '|prna| + |prk| + |prcl| (mM/T)'
set xlabel 't (model time)'
set key right top
plot data index 0 using 't':'rates' @euler title 'Euler: rests at t = 3.1', \
     data index 1 using 't':'rates' @cvode title 'CVODE: rests at t = 4.22', \
     1e-8 with lines dashtype 2 linecolor rgb '#555555' title 'rest threshold 1e-8'
unset multiplot
