# Flux breakdown of run 7, drawn by cellsim-study plot.
# Restyle it here and redraw it in this folder with: gnuplot k_fluxes.gp
study = 'k-study'  # the study's folder
data = 'k_fluxes.dat'
# from k-study/summary.csv, run 7: columns net_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}, in_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}, out_{Na,K,Cl}_{pump,channel,nc,kc,nkcc}; one block per table, a row per ion
set terminal svg size 800,600 noenhanced font 'sans,12' background rgb 'white'
set output 'k_fluxes.svg'
set datafile separator comma
set datafile columnheaders
set grid
set key outside right top
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set xzeroaxis
set key outside bottom center horizontal
set multiplot layout 1,3 title 'fluxes of run 7 (into the cell positive)'
set title 'net flux'
plot data index 0 using 'pump':xtic(1) title 'pump', \
     data index 0 using 'channel' title 'channel', \
     data index 0 using 'nc' title 'Na-Cl', \
     data index 0 using 'kc' title 'K-Cl', \
     data index 0 using 'nkcc' title 'Na-K-2Cl'
set title 'influx'
plot data index 1 using 'pump':xtic(1) title 'pump', \
     data index 1 using 'channel' title 'channel', \
     data index 1 using 'nc' title 'Na-Cl', \
     data index 1 using 'kc' title 'K-Cl', \
     data index 1 using 'nkcc' title 'Na-K-2Cl'
set title 'efflux'
plot data index 2 using 'pump':xtic(1) title 'pump', \
     data index 2 using 'channel' title 'channel', \
     data index 2 using 'nc' title 'Na-Cl', \
     data index 2 using 'kc' title 'K-Cl', \
     data index 2 using 'nkcc' title 'Na-K-2Cl'
unset multiplot
