TIT> O1: displacements along a and b
\ the second position is the mirror image of the first
BAS> 1_2
PAR> 1 -2
POS> 1 0.0 0.0 0.25 0 0 0
POS> 2 0.0 0.0 0.75 0 0 1
MOD> O1   x   1      1       0.04992849       0.0
VEC> 1 1 0 0 0 0 0
VEC> 2 1 0 0 180 0 0
MOD> O1   y   1      2             0.03 1.4530598
VEC> 1 0 1 0 0 0 0
VEC> 2 0 1 0 0 90 0
