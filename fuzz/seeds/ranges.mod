TIT> ranges
BAS> 1_3
PAR> 1_2 -3
POS> 1 0 0 0 0 0 0
MOD> O1 xy 100 1 0.1 0.5
VEC> 1 1 0 0 0 0 0
MOD> O1 y 2 2 0.2 0.6
MOD> O1 z 3 3 0.3 0.7
VEC> 1 0 0 1 0 0 0
