#ifndef ZORVEL_REPORT_INTFIL_H
#define ZORVEL_REPORT_INTFIL_H

// Intensity files of a profile refinement (job type 5): default intensities
// of generated reflections, reading an existing file, listing a phase's
// intensities, and rewriting the file merged and sorted after the
// refinement. A file is one header line and one record per reflection,
// written in fixed columns and read back free-form.

#include <string>
#include <string_view>

#include "common/farray.h"
#include "common/formatter.h"
#include "common/ftext.h"

namespace zorvel {

// Reflections of one phase in a merged intensity file.
inline constexpr int MAXMRG = 2000;

// The intensity records of a run of reflections, seen from 1 (a phase's block
// of the data set's list, or the merge's private list); n is its room.
struct IntList {
  Slice2<int, 7> RFHKL;   // h k l n, wavelength component, multiplicity, phase
  Slice<float> RFTHET;    // theta (radians)
  Slice<float> RFLP;
  Slice<float> RFICAL;
  Slice<float> RFSIGI;
  Slice<FText<5>> RFCODE;  // character 1: refine flag
  int room() const { return RFTHET.n; }
};

// Every reflection gets PHIDEF times the ratio of its wavelength component
// (WRATIO(1..2)) and refine flag 1; in the Laue classes whose equivalent
// reflections share 1/d exactly, one lying on an earlier reflection of the
// same component and order gets 0 and flag 0.
void DEFINT(int LAUECU, float PHIDEF, const float* WRATIO, const IntList& b, int NREFPH);

// Reads the intensity file `name` on unit u. An empty block (NREFPH 0) takes
// the file's records as the phase's list, in order of angle, and sets
// NREFPH; otherwise each record gives its intensity, sigma and flag to the
// first reflection of the block with its component, order and indices.
// IHKLMD: records read; IHKLST: 0 read, 1 not opened, 2 a record
// unreadable. unmatched: records that matched no reflection (each one more
// reflection in the merged file). More records than the block has room for
// end the run. An empty file (not even the header) gives status 2; with
// status 2, `fault` (when given) gets the file, the line and its text.
void RDINT(Unit& u, std::string_view name, int PHKIND, const IntList& b, int& NREFPH, int& IHKLMD,
           int& IHKLST, int& unmatched, std::string* fault = nullptr);

// The header and n records in the intensity-file layout on an open unit.
// On the report (no file name) a real that its column cannot show is
// written in E form of the same width. Into the file `name` every real
// reads back as the value held: in its column where that holds it, else
// with the digits it needs (one warning for the file); 2-theta is the one
// whose reading gives theta back.
void WRINT(Unit& u, std::string_view name, int PHKIND, const IntList& b, int n);

// Rewrites the intensity file `name` (unit 2, behind the record layer's
// temporary file; unit 1 reads the old one when INTEXS): the refined block,
// sigma |RICOEF| ESD(RIVAR) of its refined intensities and 0 of the others,
// plus the old file's records of reflections the block lacks, sorted by
// angle. The old file is the one the run read at set-up, as it read it.
// IHKLST: 0 written, 1 the old file could not be opened or the new one is
// left out, 2 the old file unreadable; the old file is left as it was
// unless 0. A new file that cannot be created or written ends the run (the
// old file as it was). The shared records are not changed.
void MRGINT(Unit& u1, Unit& u2, std::string_view name, bool INTEXS, int PHKIND, const IntList& b,
            Slice<const int> RIVAR, Slice<const float> RICOEF, int NREFPH, Slice<const float> ESD, int& IHKLST);

// Ends the run when a merged file of the phase would need n > MAXMRG
// reflections (checked at set-up too, so that no refinement is lost to it).
void check_merge_room(std::string_view name, int n);

// Sorts the n entries of `list` by theta ascending (odd-even transposition,
// equal angles keep their order, at most maxpass passes); index is work room
// for n entries.
void SRTINT(const IntList& list, int n, Slice<int> index, int maxpass);

}  // namespace zorvel

#endif
