#ifndef ZORVEL_REFINE_STEPCTL_H
#define ZORVEL_REFINE_STEPCTL_H

// How far each refinement step goes.
//
// Damped least squares with Marquardt's scaling: the diagonal of the normal
// matrix is multiplied by 1 + damp. The damping follows the gain ratio rho,
// the decrease of chi**2 a trial achieved over the decrease the quadratic
// model promised for it. A trial that keeps the model's promise lowers the
// damping (at most threefold), one that keeps little of it raises it
// smoothly, and a trial that lowers nothing raises it by a factor that
// doubles with each such trial in a row. Fixed factors either crawl after a
// run of good steps or throw away a whole cycle on one bad one; the ratio
// says how far the model can be trusted.
//
// A trial that cannot be calculated (a width of 0 or below, a value outside
// its domain, a sum that is not finite) is halved along its own direction
// within the cycle until it can: the direction is still the best the model
// knows, and only its length failed.

namespace zorvel {

struct STEPCT {
  double damp;
  double nu;
};

// Damping at the start: 1 doubles the diagonal, so that a start whose
// peaks sit off by more than their width moves the well-determined
// variables by half the model's step before the widths can run off to fit
// the misplaced peaks; good steps bring it down threefold each. The bounds
// keep the damped diagonal finite and let a strongly correlated set
// (U, V, W) move at the undamped pace.
inline constexpr double DMPSTA = 1.0;
inline constexpr double DMPMIN = 1e-6;
inline constexpr double DMPMAX = 1e10;

// A trial taken back raises the damping to at least DMPREJ. On the scaled
// matrix (unit diagonal) a damping shortens only the directions whose
// eigenvalues lie below it: after a run of good steps has brought it near
// DMPMIN, doubling from there leaves the failed step as long as it was for
// a dozen cycles.
inline constexpr double DMPREJ = 0.1;

// Halvings of a trial that cannot be calculated before the cycle counts as
// taken back.
inline constexpr int NHALVE = 12;

// A promised gain below one unit of chi**2 (weights 1/variance) moves no
// variable by more than one e.s.d. (|shift| <= e.s.d. * sqrt(gain)): when a
// trial cannot realise it, nothing meaningful is left to gain.
inline constexpr double MINGAN = 1.0;

// The undamped step is tried first where no variable moves by more than
// RATLNG e.s.d.s in it, and kept only when chi**2 fell by at least RHOLNG of the
// fall the quadratic model promised; after one that was not, it is tried
// again once a damped trial kept RHOGUD of its promise.
inline constexpr float RATLNG = 10.0f;
inline constexpr double RHOLNG = 0.5;
inline constexpr double RHOGUD = 0.75;

// Trials that cannot lower chi**2 end the run converged when no variable of
// the undamped step moves by more than SMLSTP e.s.d.s (within the usual two
// sigma), or when it promises no more than chi**2 jumped in the trials
// taken back since the last kept one: chi**2 does not resolve the rest.
inline constexpr float SMLSTP = 2.0f;

// A trial taken back at a jump of chi**2 larger than all the undamped step
// still promises ends the run converged when that step moves no variable
// by more than JMPSTP e.s.d.s: the state is the minimum to well within its
// precision, and the jump stands between it and the model's. A jump is
// told from a model wrong at its length by two trials taken back in a row:
// the second, promising at most JMPLEN of the first's gain, still missed
// the model by JMPMIS of the first's miss (a model's error shrinks faster
// than the step).
inline constexpr float JMPSTP = 0.5f;
inline constexpr double JMPLEN = 0.75;
inline constexpr double JMPMIS = 0.5;

// A trial that promised less than this fall of chi**2 and was taken back is
// too short to matter: a shorter one can only promise less.
inline constexpr double MINPRD = 0.01;

inline STEPCT STPNEW() { return {DMPSTA, 2.0}; }

// rho = actual/predicted; a model that promised nothing (predicted <= 0,
// only by rounding) counts as kept when chi**2 fell and as failed otherwise.
double GAINRT(double actual, double predicted);

// The damping after a trial lowered chi**2 with gain ratio rho.
void STPACC(STEPCT& s, double rho);

// The damping after a trial that did not lower chi**2.
void STPREJ(STEPCT& s);

// A trial that had to be halved h times and then kept little of the gain
// promised for it (rho < 1/4) showed the model wrong at its length: the
// damping rises 2^h times, so that the next step is about as long as the
// one that could be calculated. A halved trial that kept the promise says
// only that the full length crossed a width of 0, not that the model is
// wrong: the gain ratio alone moves the damping then.
void STPSHT(STEPCT& s, int h, double rho);

// Halves the n shifts of a trial that could not be calculated.
void STPHLV(float* shift, int n);

}  // namespace zorvel

#endif
