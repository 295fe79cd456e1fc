# Time course of the study's runs, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot pump_block.gp
study = 'pump_block'  # the study's folder
data = 'pump_block.dat'
# from pump_block/timecourse.csv: columns run, stage, t, t_stage, U, na, k, cl, v_rel_stage0; one block per run (0)
set encoding utf8
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'pump_block.svg'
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
set multiplot title 'control → ouabain → washout'
set lmargin at screen 0.135
set rmargin at screen 0.37949999999999995
set bmargin at screen 0.6566666666666667
set tmargin at screen 0.9
set xrange [0:124.99999999999717]
set xtics 0, 50, 112.49999999999717
set yrange [-75.83643509979521:3.787172576249118]
set ylabel 'potential U (mV)'
set format y '% h'
set format x ''
unset xlabel
set title 'control'
unset key
plot data index 0 using (strcol('stage') eq 'control' ? (column('t_stage')) : NaN):'U' with lines linetype 1 dashtype 1 notitle
set lmargin at screen 0.39449999999999996
set rmargin at screen 0.6389999999999999
set bmargin at screen 0.6566666666666667
set tmargin at screen 0.9
set xrange [0:10000.000000019307]
set xtics 0, 5000, 8750.000000019307
set yrange [-75.83643509979521:3.787172576249118]
unset ylabel
set format y ''
set format x ''
unset xlabel
set title 'ouabain'
unset key
plot data index 0 using (strcol('stage') eq 'ouabain' ? (column('t_stage')) : NaN):'U' with lines linetype 1 dashtype 1 notitle
set lmargin at screen 0.6539999999999999
set rmargin at screen 0.8984999999999999
set bmargin at screen 0.6566666666666667
set tmargin at screen 0.9
set xrange [0:150.0000000005457]
set xtics 0, 100, 125.0000000005457
set yrange [-75.83643509979521:3.787172576249118]
unset ylabel
set format y ''
set format x ''
unset xlabel
set title 'washout'
set key at screen 0.9134999999999999, screen 0.9 left top Left reverse samplen 2
plot data index 0 using (strcol('stage') eq 'washout' ? (column('t_stage')) : NaN):'U' with lines linetype 1 dashtype 1 notitle
set lmargin at screen 0.135
set rmargin at screen 0.37949999999999995
set bmargin at screen 0.3783333333333334
set tmargin at screen 0.6216666666666667
set xrange [0:124.99999999999717]
set xtics 0, 50, 112.49999999999717
set yrange [-1.9986090949959534:151.2811660348612]
set ylabel 'inside conc. (mM)'
set format y '% h'
set format x ''
unset xlabel
unset title
unset key
plot data index 0 using (strcol('stage') eq 'control' ? (column('t_stage')) : NaN):'na' with lines linetype 1 dashtype 1 notitle, \
     data index 0 using (strcol('stage') eq 'control' ? (column('t_stage')) : NaN):'k' with lines linetype 1 dashtype 2 notitle, \
     data index 0 using (strcol('stage') eq 'control' ? (column('t_stage')) : NaN):'cl' with lines linetype 1 dashtype 3 notitle
set lmargin at screen 0.39449999999999996
set rmargin at screen 0.6389999999999999
set bmargin at screen 0.3783333333333334
set tmargin at screen 0.6216666666666667
set xrange [0:10000.000000019307]
set xtics 0, 5000, 8750.000000019307
set yrange [-1.9986090949959534:151.2811660348612]
unset ylabel
set format y ''
set format x ''
unset xlabel
unset title
unset key
plot data index 0 using (strcol('stage') eq 'ouabain' ? (column('t_stage')) : NaN):'na' with lines linetype 1 dashtype 1 notitle, \
     data index 0 using (strcol('stage') eq 'ouabain' ? (column('t_stage')) : NaN):'k' with lines linetype 1 dashtype 2 notitle, \
     data index 0 using (strcol('stage') eq 'ouabain' ? (column('t_stage')) : NaN):'cl' with lines linetype 1 dashtype 3 notitle
set lmargin at screen 0.6539999999999999
set rmargin at screen 0.8984999999999999
set bmargin at screen 0.3783333333333334
set tmargin at screen 0.6216666666666667
set xrange [0:150.0000000005457]
set xtics 0, 100, 125.0000000005457
set yrange [-1.9986090949959534:151.2811660348612]
unset ylabel
set format y ''
set format x ''
unset xlabel
unset title
set key at screen 0.9134999999999999, screen 0.6216666666666667 left top Left reverse samplen 2
plot data index 0 using (strcol('stage') eq 'washout' ? (column('t_stage')) : NaN):'na' with lines linetype 1 dashtype 1 notitle, \
     data index 0 using (strcol('stage') eq 'washout' ? (column('t_stage')) : NaN):'k' with lines linetype 1 dashtype 2 notitle, \
     data index 0 using (strcol('stage') eq 'washout' ? (column('t_stage')) : NaN):'cl' with lines linetype 1 dashtype 3 notitle, \
     NaN with lines linecolor rgb '#404040' dashtype 1 title 'Na', \
     NaN with lines linecolor rgb '#404040' dashtype 2 title 'K', \
     NaN with lines linecolor rgb '#404040' dashtype 3 title 'Cl'
set lmargin at screen 0.135
set rmargin at screen 0.37949999999999995
set bmargin at screen 0.10000000000000006
set tmargin at screen 0.3433333333333334
set xrange [0:124.99999999999717]
set xtics 0, 50, 112.49999999999717
set yrange [0.7407647109664162:6.4439410693469465]
set ylabel 'volume V/V₀ (first stage)'
set format y '% h'
set format x '% h'
unset xlabel
unset title
unset key
plot data index 0 using (strcol('stage') eq 'control' ? (column('t_stage')) : NaN):'v_rel_stage0' with lines linetype 1 dashtype 1 notitle
set lmargin at screen 0.39449999999999996
set rmargin at screen 0.6389999999999999
set bmargin at screen 0.10000000000000006
set tmargin at screen 0.3433333333333334
set xrange [0:10000.000000019307]
set xtics 0, 5000, 8750.000000019307
set yrange [0.7407647109664162:6.4439410693469465]
unset ylabel
set format y ''
set format x '% h'
unset xlabel
unset title
unset key
plot data index 0 using (strcol('stage') eq 'ouabain' ? (column('t_stage')) : NaN):'v_rel_stage0' with lines linetype 1 dashtype 1 notitle
set lmargin at screen 0.6539999999999999
set rmargin at screen 0.8984999999999999
set bmargin at screen 0.10000000000000006
set tmargin at screen 0.3433333333333334
set xrange [0:150.0000000005457]
set xtics 0, 100, 125.0000000005457
set yrange [0.7407647109664162:6.4439410693469465]
unset ylabel
set format y ''
set format x '% h'
unset xlabel
unset title
set key at screen 0.9134999999999999, screen 0.3433333333333334 left top Left reverse samplen 2
plot data index 0 using (strcol('stage') eq 'washout' ? (column('t_stage')) : NaN):'v_rel_stage0' with lines linetype 1 dashtype 1 notitle
set lmargin at screen 0.135
set rmargin at screen 0.8985
set bmargin at screen 0.1
set tmargin at screen 0.101
unset title
unset ylabel
unset key
unset border
unset tics
unset grid
unset logscale x
set xrange [0:1]
set yrange [0:1]
set xlabel 'time from the start of each stage (model time)' offset 0,-1
plot NaN notitle
unset multiplot
