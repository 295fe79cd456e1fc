# Flux breakdown of run 7, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot k_fluxes.gp
study = 'k-study'  # the study's folder
data = 'k_fluxes.dat'
# from k-study/summary.csv, run 7: columns net_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}, in_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}, out_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}; one block per table, a row per ion, a column per pathway that carries flux
set encoding utf8
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'k_fluxes.svg'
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
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set xzeroaxis
set key at screen 0.5, screen 0.02 center bottom horizontal
set ylabel 'flux (mM / model time, inward +)'
set multiplot layout 1,3 margins 0.135,0.97,0.14,0.9 spacing 0.06 title 'fluxes of run 7 (k0 = 5, na0 = 140, pk = 0.2)'
set title 'net flux'
plot data index 0 using 'pump':xtic(1) linetype 1 title 'pump', \
     data index 0 using 'channel' linetype 2 title 'channel'
set title 'influx'
unset ylabel
unset key
plot data index 1 using 'pump':xtic(1) linetype 1 title 'pump', \
     data index 1 using 'channel' linetype 2 title 'channel'
set title 'efflux'
plot data index 2 using 'pump':xtic(1) linetype 1 title 'pump', \
     data index 2 using 'channel' linetype 2 title 'channel'
unset multiplot
