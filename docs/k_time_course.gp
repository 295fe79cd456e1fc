# Time course of the study's runs, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot k_time_course.gp
study = 'k-study'  # the study's folder
data = 'k_time_course.dat'
# from k-study/timecourse.csv: columns run, t, U, na, k, cl, VA; one block per run (1, 7, 16)
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'k_time_course.svg'
set datafile separator comma
set datafile columnheaders
set grid
set key outside right top
set multiplot layout 3,1 title 'runs 1, 7, 16'
unset xlabel
set ylabel 'U (mV)'
plot data index 0 using 't':'U' with lines linewidth 1.5 title 'run 1', \
     data index 1 using 't':'U' with lines linewidth 1.5 title 'run 7', \
     data index 2 using 't':'U' with lines linewidth 1.5 title 'run 16'
unset xlabel
set ylabel 'internal concentration'
plot data index 0 using 't':'na' with lines linewidth 1.5 linecolor 1 dashtype 1 title 'run 1 na', \
     data index 0 using 't':'k' with lines linewidth 1.5 linecolor 2 dashtype 1 title 'run 1 k', \
     data index 0 using 't':'cl' with lines linewidth 1.5 linecolor 3 dashtype 1 title 'run 1 cl', \
     data index 1 using 't':'na' with lines linewidth 1.5 linecolor 1 dashtype 2 title 'run 7 na', \
     data index 1 using 't':'k' with lines linewidth 1.5 linecolor 2 dashtype 2 title 'run 7 k', \
     data index 1 using 't':'cl' with lines linewidth 1.5 linecolor 3 dashtype 2 title 'run 7 cl', \
     data index 2 using 't':'na' with lines linewidth 1.5 linecolor 1 dashtype 3 title 'run 16 na', \
     data index 2 using 't':'k' with lines linewidth 1.5 linecolor 2 dashtype 3 title 'run 16 k', \
     data index 2 using 't':'cl' with lines linewidth 1.5 linecolor 3 dashtype 3 title 'run 16 cl'
set xlabel 't'
set ylabel 'VA (relative cell volume)'
plot data index 0 using 't':'VA' with lines linewidth 1.5 title 'run 1', \
     data index 1 using 't':'VA' with lines linewidth 1.5 title 'run 7', \
     data index 2 using 't':'VA' with lines linewidth 1.5 title 'run 16'
unset multiplot
