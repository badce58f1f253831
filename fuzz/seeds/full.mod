TIT> Fe in a modulated cell
BAS> 1,3
PAR> 1 -1 3
POS> 1 0.1 0.2 0.3 0 0 0
\ a comment
POS> 2 0.6 0.7 0.8 1 0 0
MOD> Fe1 x 1 1 0.1 0.5
VEC> 1 1 0 0 90 0 -45
VEC> 2 0 0 0 0 0 0
MOD> Fe1 y 1 2 0.2 0.6
VEC> 1 0 1 0 0 0 0
MOD> Fe1 z 12 3 0.3 \
 0.7
VEC> 2 0 1 1 30 60 90
