# Time course of the study's runs, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot hypotonic.gp
study = 'hypotonic'  # the study's folder
data = 'hypotonic.dat'
# from hypotonic/timecourse.csv: columns run, stage, t, t_stage, U, na, k, cl, v_rel_stage0; one block per run (0)
set encoding utf8
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'hypotonic.svg'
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
# Stage boundaries: where a run's stage changes.
set arrow from 124.99999999999717, graph 0 to 124.99999999999717, graph 1 nohead dashtype 2 linecolor rgb 'gray40'
set arrow from 224.9999999999915, graph 0 to 224.9999999999915, graph 1 nohead dashtype 2 linecolor rgb 'gray40'
set arrow from 274.99999999999403, graph 0 to 274.99999999999403, graph 1 nohead dashtype 2 linecolor rgb 'gray40'
set multiplot title 'isotonic → hypotonic → KCC on → isotonic again'
set lmargin at screen 0.135
set rmargin at screen 0.8985
set bmargin at screen 0.65
set tmargin at screen 0.89
set xrange [0:375.00000000001677]
set yrange [-74.20279244134369:-51.19110124302969]
set ylabel 'potential U (mV)'
set format y '% h'
set format x ''
unset xlabel
unset title
set label 1 'isotonic' at graph 0, graph 1 left offset 0.3,0.6 textcolor rgb '#303030'
set label 2 'hypotonic' at first 124.99999999999717, graph 1 left offset 0.3,0.6 textcolor rgb '#303030'
set label 3 'KCC on' at first 224.9999999999915, graph 1 left offset 0.3,0.6 textcolor rgb '#303030'
set label 4 'isotonic again' at first 274.99999999999403, graph 1 left offset 0.3,0.6 textcolor rgb '#303030'
set key at screen 0.9135, screen 0.89 left top Left reverse samplen 2
plot data index 0 using 't':'U' with lines linetype 1 dashtype 1 notitle
unset label
set lmargin at screen 0.135
set rmargin at screen 0.8985
set bmargin at screen 0.375
set tmargin at screen 0.615
set xrange [0:375.00000000001677]
set yrange [-2.1200448730430885:151.63561438012178]
set ylabel 'inside conc. (mM)'
set format y '% h'
set format x ''
unset xlabel
unset title
set key at screen 0.9135, screen 0.615 left top Left reverse samplen 2
plot data index 0 using 't':'na' with lines linetype 1 dashtype 1 notitle, \
     data index 0 using 't':'k' with lines linetype 1 dashtype 2 notitle, \
     data index 0 using 't':'cl' with lines linetype 1 dashtype 3 notitle, \
     NaN with lines linecolor rgb '#404040' dashtype 1 title 'Na', \
     NaN with lines linecolor rgb '#404040' dashtype 2 title 'K', \
     NaN with lines linecolor rgb '#404040' dashtype 3 title 'Cl'
set lmargin at screen 0.135
set rmargin at screen 0.8985
set bmargin at screen 0.09999999999999998
set tmargin at screen 0.33999999999999997
set xrange [0:375.00000000001677]
set yrange [0.9695523461265959:1.4572393199098395]
set ylabel 'volume V/V₀ (first stage)'
set format y '% h'
set format x '% h'
set xlabel 'time (model time)'
unset title
set key at screen 0.9135, screen 0.33999999999999997 left top Left reverse samplen 2
plot data index 0 using 't':'v_rel_stage0' with lines linetype 1 dashtype 1 notitle
unset multiplot
