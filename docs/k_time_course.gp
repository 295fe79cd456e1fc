# Time course of the study's runs, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot k_time_course.gp
study = 'k-study'  # the study's folder
data = 'k_time_course.dat'
# from k-study/timecourse.csv: columns run, t, U, na, k, cl, v_rel; one block per run (1, 7, 16)
set encoding utf8
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'k_time_course.svg'
set datafile separator comma
set datafile columnheaders
# One palette, safe for colour-blind readers (Okabe and Ito): line type N is the Nth colour.
set linetype 1 linecolor rgb '#0072B2' linewidth 2 pointtype 7 pointsize 1
set linetype 2 linecolor rgb '#D55E00' linewidth 2 pointtype 7 pointsize 1
set linetype 3 linecolor rgb '#009E73' linewidth 2 pointtype 7 pointsize 1
set linetype 4 linecolor rgb '#CC79A7' linewidth 2 pointtype 7 pointsize 1
set linetype 5 linecolor rgb '#E69F00' linewidth 2 pointtype 7 pointsize 1
set linetype 6 linecolor rgb '#56B4E9' linewidth 2 pointtype 7 pointsize 1
set linetype 7 linecolor rgb '#000000' linewidth 2 pointtype 7 pointsize 1
set linetype 8 linecolor rgb '#F0E442' linewidth 2 pointtype 7 pointsize 1
set linetype cycle 8
set grid linecolor rgb '#d9d9d9'
set border linecolor rgb '#404040'
set key outside right top
set multiplot title 'pk = 0.2'
set lmargin at screen 0.135
set rmargin at screen 0.7665
set bmargin at screen 0.6566666666666667
set tmargin at screen 0.9
set xrange [0:199.99999999999292]
set yrange [-88.31565630151093:-29.17675223982584]
set ylabel 'potential U (mV)'
set format y '% h'
set format x ''
unset xlabel
unset title
set key at screen 0.7815, screen 0.9 left top Left reverse samplen 2
plot data index 0 using 't':'U' with lines linetype 1 dashtype 1 notitle, \
     data index 1 using 't':'U' with lines linetype 2 dashtype 1 notitle, \
     data index 2 using 't':'U' with lines linetype 3 dashtype 1 notitle, \
     NaN with lines linetype 1 dashtype 1 title 'k0 = 1, na0 = 144', \
     NaN with lines linetype 2 dashtype 1 title 'k0 = 5, na0 = 140', \
     NaN with lines linetype 3 dashtype 1 title 'k0 = 40, na0 = 105'
set lmargin at screen 0.135
set rmargin at screen 0.7665
set bmargin at screen 0.3783333333333334
set tmargin at screen 0.6216666666666667
set xrange [0:199.99999999999292]
set yrange [-3.5697792592649584:153.8895803860935]
set ylabel 'inside conc. (mM)'
set format y '% h'
set format x ''
unset xlabel
unset title
set key at screen 0.7815, screen 0.6216666666666667 left top Left reverse samplen 2
plot data index 0 using 't':'na' with lines linetype 1 dashtype 1 notitle, \
     data index 0 using 't':'k' with lines linetype 1 dashtype 2 notitle, \
     data index 0 using 't':'cl' with lines linetype 1 dashtype 3 notitle, \
     data index 1 using 't':'na' with lines linetype 2 dashtype 1 notitle, \
     data index 1 using 't':'k' with lines linetype 2 dashtype 2 notitle, \
     data index 1 using 't':'cl' with lines linetype 2 dashtype 3 notitle, \
     data index 2 using 't':'na' with lines linetype 3 dashtype 1 notitle, \
     data index 2 using 't':'k' with lines linetype 3 dashtype 2 notitle, \
     data index 2 using 't':'cl' with lines linetype 3 dashtype 3 notitle, \
     NaN with lines linecolor rgb '#404040' dashtype 1 title 'Na', \
     NaN with lines linecolor rgb '#404040' dashtype 2 title 'K', \
     NaN with lines linecolor rgb '#404040' dashtype 3 title 'Cl'
set lmargin at screen 0.135
set rmargin at screen 0.7665
set bmargin at screen 0.10000000000000006
set tmargin at screen 0.3433333333333334
set xrange [0:199.99999999999292]
set yrange [0.7319153899142806:1.0127659338136057]
set ylabel 'volume V/V₀'
set format y '% h'
set format x '% h'
set xlabel 'time (model time)'
unset title
set key at screen 0.7815, screen 0.3433333333333334 left top Left reverse samplen 2
plot data index 0 using 't':'v_rel' with lines linetype 1 dashtype 1 notitle, \
     data index 1 using 't':'v_rel' with lines linetype 2 dashtype 1 notitle, \
     data index 2 using 't':'v_rel' with lines linetype 3 dashtype 1 notitle
unset multiplot
