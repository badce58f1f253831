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

// d ln(LPFACT) / d theta (per radian) at theta, 0 where the factor is
// constant or 0.
double LPDLOG(int GEOM, float MONANG, float ANAANG, float theta);

// Half the window of a reflection at 2-theta tt (degrees) with width fwhm
// over the corrected data range lo..hi: PKBASE widths, where a reflection
// outside the range takes the width at the range's nearer end, and at most
// its distance from 0 (below the range) or 180 degrees (above it). The reach
// thus follows the position continuously and stays bounded however wide a
// peak beyond the data grows near 180 degrees, and a reflection reaches the
// data only while it lies less than half way from the data's end to 0 or
// 180. -1 where it reaches nothing.
float PKREACH(float PKBASE, float U, float V, float W, float fwhm, float tt, float lo, float hi);

}  // namespace zorvel

#endif
