# The study's results against k0, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot k_dependence.gp
study = 'k-study'  # the study's folder
data = 'k_dependence.dat'
# from k-study/summary.csv: columns run, k0, pk, U, v_rel; one block per value of pk; NaN where a run did not complete
set encoding utf8
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'k_dependence.svg'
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
set multiplot
set lmargin at screen 0.135
set rmargin at screen 0.849
set bmargin at screen 0.5425
set tmargin at screen 0.95
set xrange [-0.9500000000000002:41.95]
set yrange [-103.08911545835174:-26.961188752081334]
set ylabel 'potential U (mV)'
set format y '% h'
set format x ''
unset xlabel
unset title
set key at screen 0.864, screen 0.95 left top Left reverse samplen 2
plot data index 0 using 'k0':'U' with linespoints pointtype 7 linetype 1 title 'pk = 0.1', \
     data index 1 using 'k0':'U' with linespoints pointtype 7 linetype 2 title 'pk = 0.2', \
     data index 2 using 'k0':'U' with linespoints pointtype 7 linetype 3 title 'pk = 0.4'
set lmargin at screen 0.135
set rmargin at screen 0.849
set bmargin at screen 0.09999999999999998
set tmargin at screen 0.5075
set xrange [-0.9500000000000002:41.95]
set yrange [0.7215826553671887:0.9971754224727123]
set ylabel 'volume V/V₀'
set format y '% h'
set format x '% h'
set xlabel 'external K, k0 (mM); na0 with it'
unset title
unset key
plot data index 0 using 'k0':'v_rel' with linespoints pointtype 7 linetype 1 notitle, \
     data index 1 using 'k0':'v_rel' with linespoints pointtype 7 linetype 2 notitle, \
     data index 2 using 'k0':'v_rel' with linespoints pointtype 7 linetype 3 notitle
unset multiplot
