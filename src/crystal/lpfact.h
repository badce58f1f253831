#ifndef ZORVEL_CRYSTAL_LPFACT_H
#define ZORVEL_CRYSTAL_LPFACT_H

// Lorentz-polarisation factor and peak width of a reflection.

namespace zorvel {

// Lorentz-polarisation factor for geometry 1..6 (other codes 1.0) at the
// Bragg angle theta (radians); MONANG is the monochromator angle in degrees
// (geometry 4: the polarisation fraction K), ANAANG the analysator angle.
// Angles of 1 degree or less give 0.
float LPFACT(int GEOM, float MONANG, float ANAANG, float theta);

// Full width at half maximum (degrees 2-theta) from the Caglioti U, V, W at
// theta (radians). A squared width of 0 or below ends the run.
float FWHMTH(float U, float V, float W, float theta);

// The squared width FWHMTH takes the root of.
double FWHM2(float U, float V, float W, float theta);

}  // namespace zorvel

#endif
