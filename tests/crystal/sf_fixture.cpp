/*
 * Reads a test structure from a keyword-per-line text file, writes it into the records as phase 1
 * of data set 1, and gives a slow, direct structure factor to compare the library's result with.
 * load builds a Structure; fill copies cell, reciprocal metric, symmetry cards, types, atoms and
 * reflections into Records and runs SCATFC, which sets ATTYPE and the scattering values.
 * reference_sf then reads only the records, so fill must come before it, and run_sf computes the
 * library's values from the same records.
 */
#include "sf_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crystal/reccel.h"
#include "crystal/scatt.h"
#include "crystal/strfac.h"

namespace zorvel::sftest {

// Each line starts with a keyword; blank lines, '#' lines and unknown keywords are skipped. Card,
// type, atom and ref lines append in file order, and fill later reads the first nsym cards, so the
// file must hold at least nsym card lines.
Structure load(const std::string& name) {
  const std::string path = std::string(ZORVEL_SOURCE_DIR) + "/tests/crystal/data/sf_" + name + ".txt";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Structure s;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream is(line);
    std::string key;
    is >> key;
    if (key == "name") is >> s.name;
    else if (key == "radtyp") is >> s.radtyp;
    else if (key == "wave") is >> s.wave;
    else if (key == "anityp") is >> s.anityp;
    else if (key == "cell") for (float& c : s.cell) is >> c;
    else if (key == "lattic") is >> s.lattic;
    else if (key == "centro") is >> s.centro;
    else if (key == "nsym") is >> s.nsym;
    else if (key == "card") {
      // Nine rotation integers, row-major, then three translations, all on one card line.
      std::vector<int> r(9);
      std::vector<float> t(3);
      for (int& v : r) is >> v;
      for (float& v : t) is >> v;
      s.rot.push_back(r);
      s.trans.push_back(t);
    } else if (key == "type") {
      Structure::Type t;
      is >> t.name;
      for (float& c : t.coef) is >> c;
      is >> t.fp >> t.fpp;
      s.types.push_back(t);
    } else if (key == "atom") {
      Structure::Atom a;
      is >> a.label >> a.type >> a.mult >> a.x[0] >> a.x[1] >> a.x[2] >> a.b >> a.occ;
      for (float& b : a.beta) is >> b;
      s.atoms.push_back(a);
    } else if (key == "ref") {
      Ref f;
      is >> f.h >> f.k >> f.l >> f.A >> f.B >> f.F2;
      s.refs.push_back(f);
    }
  }
  return s;
}

void fill(Records& r, const Structure& s) {
  // LSCATT 0 keeps SCATFC from writing a listing, and WRATIO 1 gives the only wavelength line full
  // weight.
  r.job.LSCATT = 0;
  r.ds.RADTYP(1) = s.radtyp;
  r.ds.WAVE(1, 1) = s.wave;
  r.ds.WRATIO(1, 1) = 1.0f;
  r.ds.NPHASE(1) = 1;
  r.ph.NATOM(1) = static_cast<int>(s.atoms.size());
  r.ph.ANITYP(1) = s.anityp;
  for (int i = 0; i < 6; ++i) r.ph.PHCELL(i + 1, 1, 1) = s.cell[i];
  float rmet[13];
  // RECCEL gives the reciprocal metric; its first six values go to PHPAR 14-19, which the
  // derivative test names a*, b*, c* and the three reciprocal cosines.
  RECCEL(s.cell, rmet);
  for (int i = 0; i < 6; ++i) r.ph.PHPAR(14 + i, 1, 1) = rmet[i];
  r.ph.PHPAR(4, 1, 1) = 1.0f;
  r.ph.PHPAR(10, 1, 1) = 0.01f;
  r.sym.NSYM(1) = s.nsym;
  r.sym.CENTRO(1) = s.centro;
  r.sym.LATTIC(1).set(std::string(1, s.lattic));
  for (int n = 0; n < s.nsym; ++n) {
    for (int i = 1; i <= 3; ++i) {
      // Row-major index: i = 2, j = 3 reads element 5, r23.
      for (int j = 1; j <= 3; ++j) r.sym.ROT(i, j, n + 1, 1) = s.rot[n][(i - 1) * 3 + (j - 1)];
      r.sym.TRANS(i, n + 1, 1) = s.trans[n][i - 1];
    }
  }
  r.sc.NTYPE(1) = static_cast<int>(s.types.size());
  for (std::size_t t = 0; t < s.types.size(); ++t) {
    r.sc.TYPNAM(t + 1, 1).set(s.types[t].name);
    for (int c = 0; c < 9; ++c) r.sc.SFCOEF(c + 1, t + 1, 1) = s.types[t].coef[c];
    r.sc.FPRIM(t + 1, 1) = s.types[t].fp;
    r.sc.FDPRIM(t + 1, 1) = s.types[t].fpp;
  }
  for (std::size_t a = 0; a < s.atoms.size(); ++a) {
    const Structure::Atom& at = s.atoms[a];
    r.at.ATNAME(a + 1).set(at.label);
    r.at.ATSCAT(a + 1, 1).set(at.type);
    // Stored as a fraction of the cards: mult 3 with nsym 6 gives 0.5, and reference_sf multiplies
    // by nsym again.
    r.at.ATMULT(a + 1) = static_cast<float>(at.mult) / static_cast<float>(s.nsym);
    for (int i = 0; i < 3; ++i) r.at.ATPAR(i + 1, a + 1) = at.x[i];
    r.at.ATPAR(4, a + 1) = at.b;
    r.at.ATPAR(5, a + 1) = at.occ;
    for (int q = 0; q < 6; ++q) r.at.ATPAR(6 + q, a + 1) = at.beta[q];
  }
  Records& q = r;
  // Types read from the file are listed types, so they keep the coefficients and f', f'' given
  // there; an atom whose type name is not listed gets a table type appended.
  SCATFC(q.ds.WAVE(1, 1), 0, q.ds.RADTYP(1), q.sc.NTYPE(1), 1, {q.at.ATSCAT.at(1, 1), MAXAT},
         {q.ph.NATOM.at(1), MAXPH}, {q.ph.PHKIND.at(1), MAXPH}, {q.sc.ATTYPE.at(1, 1), MAXAT},
         {q.sc.TYPNAM.at(1, 1), MAXAT}, {q.sc.SFCOEF.at(1, 1, 1), MAXAT},
         {q.sc.FPRIM.at(1, 1), MAXAT}, {q.sc.FDPRIM.at(1, 1), MAXAT});
  r.rf.NREFPH(1, 1) = static_cast<int>(s.refs.size());
  for (std::size_t i = 0; i < s.refs.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    r.rf.RFHKL(1, n, 1) = s.refs[i].h;
    r.rf.RFHKL(2, n, 1) = s.refs[i].k;
    r.rf.RFHKL(3, n, 1) = s.refs[i].l;
    // Column 5 is the wavelength component; the derivative test sets it to 2 for reflections from
    // lambda2.
    r.rf.RFHKL(5, n, 1) = 1;
    r.rf.RFHKL(6, n, 1) = 1;
    r.rf.RFHKL(7, n, 1) = 1;
    r.rf.RFLP(n, 1) = 1.0f;
  }
}

void run_sf(Records& r) { SFKIND(sfargs(r, 1, 1, 1, 1)); }

namespace {

// Metric tensors of the direct cell, double precision.
void reciprocal_tensor(const float* cell, double g[3][3]) {
  // Cell angles are stored in degrees.
  const double d2r = 3.14159265358979323846 / 180.0;
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * d2r), cb = std::cos(cell[4] * d2r), cg = std::cos(cell[5] * d2r);
  const double G[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca},
                          {a * c * cb, b * c * ca, c * c}};
  // Determinant of G by expansion along the first row.
  const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                     G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                     G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Cyclic indices give the signed cofactor directly, so g is the adjugate over det, the
      // reciprocal metric. For i = j = 0 it is (G11 G22 - G12 G21) / det.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      g[i][j] = (G[i1][j1] * G[i2][j2] - G[i1][j2] * G[i2][j1]) / det;
    }
}

// Lattice translations added to every card; any letter not handled, such as P, gives the origin
// alone.
std::vector<std::vector<double>> centring(char c) {
  switch (c) {
    case 'I': return {{0, 0, 0}, {0.5, 0.5, 0.5}};
    case 'A': return {{0, 0, 0}, {0, 0.5, 0.5}};
    case 'B': return {{0, 0, 0}, {0.5, 0, 0.5}};
    case 'C': return {{0, 0, 0}, {0.5, 0.5, 0}};
    case 'F': return {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    case 'R': return {{0, 0, 0}, {1.0 / 3, 2.0 / 3, 2.0 / 3}, {2.0 / 3, 1.0 / 3, 1.0 / 3}};
    default: return {{0, 0, 0}};
  }
}

}  // namespace

std::complex<double> reference_sf(const Records& r, int i) {
  const double pi = 3.14159265358979323846;
  double gs[3][3];
  reciprocal_tensor(r.ph.PHCELL.at(1, 1, 1), gs);
  const double h[3] = {double(r.rf.RFHKL(1, i, 1)), double(r.rf.RFHKL(2, i, 1)),
                       double(r.rf.RFHKL(3, i, 1))};
  double q = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) q += h[a] * h[b] * gs[a][b];
  // q = h g* h equals 1/d^2, so s2 = 1/(4 d^2) = (sin theta / lambda)^2, the variable of the form
  // factors and of exp(-B s2).
  const double s2 = q / 4.0;
  // Reciprocal axis lengths, the diagonal roots of g*, used to scale the anisotropic values.
  const double astar[3] = {std::sqrt(gs[0][0]), std::sqrt(gs[1][1]), std::sqrt(gs[2][2])};
  const int nsym = r.sym.NSYM(1);
  const auto cent = centring(r.sym.LATTIC(1).c[0]);
  const int halves = r.sym.CENTRO(1) == 2 ? 2 : 1;
  const double order = double(nsym) * halves * cent.size();
  std::complex<double> F = 0;
  for (int at = 1; at <= r.ph.NATOM(1); ++at) {
    const int t = r.sc.ATTYPE(at, 1);
    double f0 = 0;
    // For X-rays f0 = c + sum of a_g exp(-b_g s2), with SFCOEF 1-8 as (a, b) pairs and 9 as c; for
    // neutrons f0 stays 0 and FPRIM alone carries the scattering length.
    if (r.ds.RADTYP(1) == 1) {
      f0 = r.sc.SFCOEF(9, t, 1);
      for (int g = 0; g < 4; ++g)
        f0 += r.sc.SFCOEF(2 * g + 1, t, 1) * std::exp(-r.sc.SFCOEF(2 * g + 2, t, 1) * s2);
    }
    const std::complex<double> f(f0 + r.sc.FPRIM(t, 1), r.sc.FDPRIM(t, 1));
    const double mult = double(r.at.ATMULT(at)) * nsym;
    // A site of mult distinct positions is reached order / mult times in the sum over the whole
    // group, so weighting by mult / order counts each position once; occupancy is ATPAR 5 and the
    // isotropic B is ATPAR 4.
    const double w = mult / order * r.at.ATPAR(5, at) * std::exp(-double(r.at.ATPAR(4, at)) * s2);
    // Symmetric tensor of the anisotropic values: 11 22 33 12 13 23.
    double U[3][3];
    // Maps the storage order 11 22 33 12 13 23 onto both halves of the symmetric tensor.
    const int ix[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    for (int m = 0; m < 6; ++m) {
      U[ix[m][0]][ix[m][1]] = r.at.ATPAR(6 + m, at);
      U[ix[m][1]][ix[m][0]] = r.at.ATPAR(6 + m, at);
    }
    for (int n = 1; n <= nsym; ++n) {
      // sgn takes 1 alone, or 1 then -1 for a half list.
      for (int sgn = 1; sgn >= (halves == 2 ? -1 : 1); sgn -= 2) {
        double hp[3];  // h R (sign included)
        for (int j = 1; j <= 3; ++j) {
          hp[j - 1] = 0;
          // The row vector h times column j of the card, with the sign applied.
          for (int m = 1; m <= 3; ++m) hp[j - 1] += sgn * h[m - 1] * r.sym.ROT(m, j, n, 1);
        }
        double ex = 0;
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) {
            double f = 0;
            // ANITYP chooses the convention: 0 uses the values as beta directly, 1 scales them by
            // a*_i a*_j / 4, 2 by 2 pi^2 a*_i a*_j; any other value leaves f = 0, so T = 1.
            switch (r.ph.ANITYP(1)) {
              case 0: f = 1; break;
              case 1: f = 0.25 * astar[a] * astar[b]; break;
              case 2: f = 2 * pi * pi * astar[a] * astar[b]; break;
            }
            ex += f * U[a][b] * hp[a] * hp[b];
          }
        const double T = std::exp(-ex);
        for (const auto& c : cent) {
          double phase = 0;
          for (int a = 0; a < 3; ++a)
            phase += hp[a] * r.at.ATPAR(a + 1, at) + h[a] * (r.sym.TRANS(a + 1, n, 1) + c[a]);
          F += w * f * T * std::polar(1.0, 2 * pi * phase);
        }
      }
    }
  }
  return F;
}

}  // namespace zorvel::sftest
