// PLACEHOLDER for the per-cycle report: it lets the refinement link until
// the real OUTCYC lands. The cycle report's author replaces this file.
#include "report/outcyc.h"

namespace zorvel {

void OUTCYC(Records& r) { (void)r; }

}  // namespace zorvel
