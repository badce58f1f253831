TIT> Fe1: transverse displacement along a
BAS> 1
PAR> 1
POS> 1 0.0 0.0 0.0 0 0 0
MOD> Fe1  x   1      1       0.08016743       0.0
VEC> 1 1 0 0 0 0 0
