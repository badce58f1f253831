// Bessel functions, and the structure factors of modulated and magnetic
// phases against closed forms and their own derivative rows.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

#include "common/records.h"
#include "crystal/gensat.h"
#include "crystal/reccel.h"
#include "crystal/strfac.h"

namespace zorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Bessel, AgainstTheStandardLibrary) {
  // Arguments that occur: R = 2 pi |H.e| u, up to about 20.
  for (int n = 0; n <= 13; ++n)
    for (double x = 0.05; x < 25.0; x += 0.37) {
      const double ref = std::cyl_bessel_j(double(n), x);
      EXPECT_NEAR(BESSEL(n, x), ref, 2e-6 + 1e-5 * std::fabs(ref)) << n << " " << x;
      EXPECT_NEAR(BESSEL(-n, x), (n % 2 ? -ref : ref), 2e-6 + 1e-5 * std::fabs(ref)) << -n << " " << x;
    }
  // Both branches of each routine, and the edge values.
  EXPECT_NEAR(BESSJ(2, 1.0), std::cyl_bessel_j(2.0, 1.0), 1e-7);  // downward
  EXPECT_NEAR(BESSJ(2, 5.0), std::cyl_bessel_j(2.0, 5.0), 1e-7);  // upward
  EXPECT_NEAR(BESSJ0(8.0), std::cyl_bessel_j(0.0, 8.0), 1e-7);
  EXPECT_NEAR(BESSJ0(7.999), std::cyl_bessel_j(0.0, 7.999), 1e-7);
  EXPECT_EQ(BESSJ1(-1.0), -BESSJ1(1.0));
  EXPECT_EQ(BESSEL(3, 0.0), 0.0f);
  EXPECT_EQ(BESSEL(2, -1.0), 0.0f);
  EXPECT_EQ(BESSEL(0, 0.0), 1.0f);
  // Tiny arguments, where the downward recurrence would overflow, keep their
  // value; huge ones stay finite.
  for (double x : {1e-300, 1e-40, 1e-25, 1e-20, 1e-18, 1e-8, 9e-5, 1.1e-4})
    for (int n : {2, 7, 13}) {
      const double ref = std::cyl_bessel_j(double(n), x);
      EXPECT_NEAR(BESSJ(n, x), ref, 1e-12 * ref) << n << " " << x;
    }
  for (double x : {1e6, 1e30, 3e38})
    for (int n : {2, 7, 13}) EXPECT_TRUE(std::isfinite(BESSEL(n, x))) << n << " " << x;
}

// A P 1 phase in data set 1 of hand-filled records: cell, identity card,
// X-ray types with a constant form factor, reflections (h k l m) with LP 1.
struct Hand {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  explicit Hand(int kind, int radtyp = 1, float c = 7.0f) {
    Records& q = *r;
    q.ds.RADTYP(1) = radtyp;
    q.ds.WAVE(1, 1) = 1.5406f;
    q.ds.WRATIO(1, 1) = 1.0f;
    q.ds.NPHASE(1) = 1;
    q.ph.PHKIND(1) = kind;
    const float cell[6] = {5.0f, 6.0f, c, 90.0f, 90.0f, 90.0f};
    for (int i = 0; i < 6; ++i) q.ph.PHCELL(i + 1, 1, 1) = cell[i];
    float rmet[13];
    RECCEL(cell, rmet);
    for (int i = 0; i < 6; ++i) q.ph.PHPAR(14 + i, 1, 1) = rmet[i];
    q.ph.PHPAR(4, 1, 1) = 1.0f;
    q.ph.PHPAR(10, 1, 1) = 0.01f;
    q.sym.NSYM(1) = 1;
    q.sym.CENTRO(1) = 1;
    for (int i = 1; i <= 3; ++i) q.sym.ROT(i, i, 1, 1) = 1;
    q.sym.TIMREV(1, 1) = 1;
    q.sc.NTYPE(1) = 2;
    q.sc.SFCOEF(9, 1, 1) = 10.0f;  // X-ray: f0 = c; magnetic: D
    q.sc.SFCOEF(7, 1, 1) = 1.0f;
    q.sc.FDPRIM(1, 1) = 0.5f;
    q.sc.SFCOEF(9, 2, 1) = 6.0f;
    q.sc.SFCOEF(1, 2, 1) = 2.0f;  // magnetic A a: a falling form factor
    q.sc.SFCOEF(2, 2, 1) = 9.0f;
    q.sc.SFCOEF(7, 2, 1) = 0.5f;
  }
  int atom(int type, float x, float y, float z, float b = 0.3f, float n = 1.0f) {
    Records& q = *r;
    const int a = ++q.ph.NATOM(1);
    q.sc.ATTYPE(a, 1) = type;
    q.at.ATMULT(a) = 1.0f;
    const float p[5] = {x, y, z, b, n};
    for (int i = 0; i < 5; ++i) q.at.ATPAR(i + 1, a) = p[i];
    return a;
  }
  void refl(int h, int k, int l, int m, std::vector<int> sat = {}) {
    Records& q = *r;
    const int n = ++q.rf.NREFPH(1, 1);
    const int rec[7] = {h, k, l, m, 1, 1, 1};
    for (int j = 0; j < 7; ++j) q.rf.RFHKL(j + 1, n, 1) = rec[j];
    q.rf.RFLP(n, 1) = 1.0f;
    if (sat.empty()) sat = {m};
    for (int s = 1; s <= NSATSL; ++s) q.rf.RFSAT(s, n, 1) = s <= int(sat.size()) ? sat[s - 1] : 999;
  }
  void run() { SFKIND(sfargs(*r, 1, 1, 1, 1)); }
};

// One position per atom (its own site), waves given per atom.
void position(Records& q, int a, int nwave) {
  q.mw.NPOS(a) = 1;
  for (int i = 1; i <= 3; ++i) q.mw.POSXYZ(i, 1, a) = q.at.ATPAR(i, a);
  q.mw.NWAVE(a) = nwave;
}

TEST(Modsf, WithoutWavesEqualsTheOrdinaryPhase) {
  Hand o(0), m(1);
  for (Hand* h : {&o, &m}) {
    h->atom(1, 0.1f, 0.2f, 0.3f);
    h->atom(2, 0.6f, 0.25f, 0.9f, 0.8f, 0.7f);
    h->refl(1, 0, 0, 0);
    h->refl(2, 1, 3, 0);
    h->refl(2, 1, 3, 1);  // a satellite of an unmodulated structure: nothing
  }
  for (int a = 1; a <= 2; ++a) position(*m.r, a, 0);
  o.run();
  m.run();
  for (int r = 1; r <= 2; ++r) {
    EXPECT_NEAR(m.r->rf.RFA(r, 1), o.r->rf.RFA(r, 1), 1e-5);
    EXPECT_NEAR(m.r->rf.RFB(r, 1), o.r->rf.RFB(r, 1), 1e-5);
    EXPECT_NEAR(m.r->rf.RFICAL(r, 1), o.r->rf.RFICAL(r, 1), 1e-4);
  }
  EXPECT_EQ(m.r->rf.RFICAL(3, 1), 0.0f);
}

TEST(Modsf, SmallWaveGivesTheFirstOrderSatellite) {
  // e = (1, 0, 0), psi = 0, phi = 0, amplitude u: R = 2 pi h u at H = (h, 0, 0),
  // so |F(m = 1)| = f J1(R) ~ f pi h u, and the coinciding orders add coherently.
  Hand m(1);
  const int a = m.atom(1, 0.0f, 0.0f, 0.0f, 0.0f);
  Records& q = *m.r;
  position(q, a, 1);
  q.mw.WVPAR(1, 1, a) = 0.001f;
  q.mw.WVVEC(1, 1, 1, a) = 1.0f;
  m.refl(1, 0, 0, 1);
  m.refl(1, 0, 0, 0, {0, 1});
  m.run();
  const double f = std::hypot(11.0, 0.5);  // c + a4 with b4 = 0
  const double R = 2.0 * kPi * 1.0 * 0.001;
  const double f1 = std::hypot(q.rf.RFA(1, 1), q.rf.RFB(1, 1));
  EXPECT_NEAR(f1, f * std::cyl_bessel_j(1.0, R), 1e-6);
  EXPECT_NEAR(f1, f * R / 2.0, 1e-4);
  const double f01 = std::hypot(q.rf.RFA(2, 1), q.rf.RFB(2, 1));
  EXPECT_GT(f01, f * std::cyl_bessel_j(0.0, R) * 0.99);
}

TEST(Modsf, CommensurateWaveEqualsTheSupercell) {
  // q = (0 0 1/3): the modulated structure repeats after three cells along c.
  // The atom of position n in cell L sits at x_n + L + d with
  // d_i = sum_w u_w e_i cos(2 pi q.(L + t_n) + psi_i + phi_w); its supercell
  // (a, b, 3c), calculated as an ordinary phase, has at (h, k, 3l + m) the
  // structure factor of the satellite (h, k, l) + m q summed over every order
  // that falls there (the coincidences of the satellite generation).
  struct Pos { float x[3], t[3]; };
  struct Wave { float u, phi; float e[3], psi[3]; };
  struct Atom { int type; float b, n; std::vector<Pos> pos; std::vector<Wave> wave; };
  const std::vector<Atom> atoms = {
      {1, 0.4f, 0.9f, {{{0.1f, 0.2f, 0.3f}, {0, 0, 0}}, {{0.6f, 0.7f, 0.8f}, {0, 0, 1}}},
       {{0.006f, 0.4f, {0.8f, -0.3f, 0.5f}, {0.0f, 0.3f, -0.2f}}, {0.004f, -1.1f, {0.0f, 0.6f, 0.2f}, {0.5f, 0.0f, 0.9f}}}},
      {2, 0.7f, 1.0f, {{{0.35f, 0.05f, 0.55f}, {0, 1, 1}}}, {{0.007f, 2.0f, {0.2f, 0.4f, -0.7f}, {0.0f, 1.0f, 0.0f}}}},
  };
  const float qz = 1.0f / 3.0f;
  Hand m(1), sup(0, 1, 21.0f);
  Records& qm = *m.r;
  qm.ph.PHPAR(13, 1, 1) = qz;
  for (const Atom& at : atoms) {
    const int a = m.atom(at.type, 0, 0, 0, at.b, at.n);
    qm.mw.NPOS(a) = static_cast<int>(at.pos.size());
    qm.mw.NWAVE(a) = static_cast<int>(at.wave.size());
    for (int n = 1; n <= qm.mw.NPOS(a); ++n)
      for (int i = 1; i <= 3; ++i) {
        qm.mw.POSXYZ(i, n, a) = at.pos[n - 1].x[i - 1];
        qm.mw.POSTV(i, n, a) = at.pos[n - 1].t[i - 1];
      }
    for (int w = 1; w <= qm.mw.NWAVE(a); ++w) {
      const Wave& wv = at.wave[w - 1];
      qm.mw.WVPAR(1, w, a) = wv.u;
      qm.mw.WVPAR(2, w, a) = wv.phi;
      for (int n = 1; n <= qm.mw.NPOS(a); ++n)
        for (int i = 1; i <= 3; ++i) {
          qm.mw.WVVEC(i, n, w, a) = wv.e[i - 1];
          qm.mw.WVVEC(3 + i, n, w, a) = wv.psi[i - 1] + 0.25f * (n - 1);
        }
    }
    for (const Pos& p : at.pos)
      for (int L = 0; L < 3; ++L) {
        double x[3];
        for (int i = 0; i < 3; ++i) {
          double d = 0.0;
          for (size_t w = 0; w < at.wave.size(); ++w) {
            const Wave& wv = at.wave[w];
            const double psi = wv.psi[i] + 0.25f * float(&p - at.pos.data());
            d += wv.u * wv.e[i] * std::cos(2.0 * kPi * qz * (L + p.t[2]) + psi + wv.phi);
          }
          x[i] = p.x[i] + d;
        }
        const int s = sup.atom(at.type, float(x[0]), float(x[1]), float((x[2] + L) / 3.0), at.b, at.n);
        sup.r->at.ATMULT(s) = 1.0f / 3.0f;
      }
  }
  // Satellites up to order 3 with their coinciding orders; the order-4 terms
  // left out are below 1e-6 of F at these amplitudes.
  PhaseSym ps;
  ps.NSYM = 1;
  ps.ROT = &qm.sym.ROT(1, 1, 1, 1);
  ps.TRANS = &qm.sym.TRANS(1, 1, 1);
  const float q3[3] = {0.0f, 0.0f, qz};
  const int hkl[][3] = {{1, 0, 0}, {2, 1, 1}, {0, 1, 2}, {1, 2, -1}, {3, 0, 2}, {0, 0, 1}};
  for (const auto& h : hkl)
    for (int mo = 0; mo <= 2; ++mo) {
      const int rec[7] = {h[0], h[1], h[2], mo, 1, 1, 1};
      int sat[NSATSL];
      SATCOI(rec, 3, q3, ps, sat);
      m.refl(h[0], h[1], h[2], mo, std::vector<int>(sat, sat + NSATSL));
      sup.refl(h[0], h[1], 3 * h[2] + mo, 0);
    }
  EXPECT_EQ(qm.rf.RFSAT(1, 2, 1), 1);  // (1 0 0) + q is also (1 0 1) - 2q
  EXPECT_EQ(qm.rf.RFSAT(2, 2, 1), -2);
  m.run();
  sup.run();
  for (int r = 1; r <= qm.rf.NREFPH(1, 1); ++r) {
    EXPECT_NEAR(qm.rf.RFA(r, 1), sup.r->rf.RFA(r, 1), 2e-5) << "reflection " << r;
    EXPECT_NEAR(qm.rf.RFB(r, 1), sup.r->rf.RFB(r, 1), 2e-5) << "reflection " << r;
    EXPECT_NEAR(qm.rf.RFTHET(r, 1), sup.r->rf.RFTHET(r, 1), 1e-6) << "reflection " << r;
  }
  // The satellites are there: first order well above the tolerance.
  EXPECT_GT(std::hypot(qm.rf.RFA(2, 1), qm.rf.RFB(2, 1)), 0.05);
}

// Central difference of the intensity of each reflection against its entry;
// for a parameter marked as moving the peak, of 2-theta (degrees) times the
// intensity, as the profile takes it.
struct Par {
  const char* what;
  float* value;
  bool moves = false;
};

void check_derivatives(Hand& h, const std::vector<Par>& params, double rel) {
  Records& q = *h.r;
  const int nref = q.rf.NREFPH(1, 1);
  q.pc.NVAR = 0;
  h.run();
  q.pc.NVAR = static_cast<int>(params.size());
  h.run();
  std::vector<std::vector<float>> entry(nref + 1, std::vector<float>(params.size() + 1));
  for (int r = 1; r <= nref; ++r)
    for (int v = 1; v <= q.pc.NVAR; ++v) entry[r][v] = q.lsq.DRVREF(v, r);
  const int nvar = q.pc.NVAR;
  q.pc.NVAR = 0;
  for (int v = 1; v <= nvar; ++v) {
    float* p = params[v - 1].value;
    const bool moves = params[v - 1].moves;
    const float p0 = *p;
    const float d = std::max(1e-4f, std::fabs(p0) * 1e-3f);
    std::vector<double> up(nref + 1), dn(nref + 1);
    *p = p0 + d;
    h.run();
    for (int r = 1; r <= nref; ++r) up[r] = moves ? q.rf.RFTHET(r, 1) * 360.0 / kPi : q.rf.RFICAL(r, 1);
    *p = p0 - d;
    h.run();
    for (int r = 1; r <= nref; ++r) dn[r] = moves ? q.rf.RFTHET(r, 1) * 360.0 / kPi : q.rf.RFICAL(r, 1);
    *p = p0;
    h.run();
    for (int r = 1; r <= nref; ++r) {
      double num = (up[r] - dn[r]) / (double(*p + d) - double(*p - d));
      if (moves) num *= q.rf.RFICAL(r, 1);
      EXPECT_NEAR(entry[r][v], num, rel * (std::fabs(num) + 1e-3 * (std::fabs(up[r]) + 1.0)))
          << params[v - 1].what << " reflection " << r;
    }
  }
}

TEST(Modsf, DerivativeRowsAgainstCentralDifferences) {
  Hand m(1);
  Records& q = *m.r;
  const int a1 = m.atom(1, 0.1f, 0.2f, 0.3f, 0.4f, 0.9f);
  const int a2 = m.atom(2, 0.55f, 0.3f, 0.8f, 0.7f, 1.0f);
  for (int a : {a1, a2}) position(q, a, 2);
  // Two positions for atom 2, with a t-vector, so that q matters.
  q.mw.NPOS(a2) = 2;
  for (int i = 1; i <= 3; ++i) q.mw.POSXYZ(i, 2, a2) = 1.0f - q.at.ATPAR(i, a2);
  q.mw.POSTV(1, 2, a2) = 0.5f;
  const float amp[2][2] = {{0.02f, 0.015f}, {0.03f, 0.01f}};
  for (int a : {a1, a2})
    for (int w = 1; w <= 2; ++w) {
      q.mw.WVPAR(1, w, a) = amp[a - 1][w - 1];
      q.mw.WVPAR(2, w, a) = 0.3f * w + 0.1f * a;
      for (int n = 1; n <= q.mw.NPOS(a); ++n) {
        q.mw.WVVEC(w, n, w, a) = 1.0f;  // along a for wave 1, b for wave 2
        q.mw.WVVEC(4, n, w, a) = 0.2f * n;
        q.mw.WVVEC(5, n, w, a) = 0.1f;
      }
    }
  q.ph.PHPAR(11, 1, 1) = 0.31f;
  q.ph.PHPAR(13, 1, 1) = 0.12f;
  m.refl(2, 1, 1, 0);
  m.refl(2, 1, 1, 1);
  m.refl(1, 2, 0, -2);
  m.refl(3, 0, 1, 1, {1, -1});
  std::vector<Par> params;
  auto code = [&](const char* what, float* value, int* var, float* coef, bool moves = false) {
    params.push_back({what, value, moves});
    *var = static_cast<int>(params.size());
    *coef = 1.0f;
  };
  code("B atom 1", &q.at.ATPAR(4, a1), &q.pc.ATVAR(4, a1), &q.pc.ATCOEF(4, a1));
  code("occupancy atom 2", &q.at.ATPAR(5, a2), &q.pc.ATVAR(5, a2), &q.pc.ATCOEF(5, a2));
  for (int a : {a1, a2})
    for (int w = 1; w <= 2; ++w)
      for (int i = 1; i <= 2; ++i)
        code(i == 1 ? "amplitude" : "phase", &q.mw.WVPAR(i, w, a), &q.pc.WVVAR(i, w, a), &q.pc.WVCOEF(i, w, a));
  code("q1", &q.ph.PHPAR(11, 1, 1), &q.pc.PHVAR(11, 1, 1), &q.pc.PHCOEF(11, 1, 1), true);
  code("q3", &q.ph.PHPAR(13, 1, 1), &q.pc.PHVAR(13, 1, 1), &q.pc.PHCOEF(13, 1, 1), true);
  code("scale", &q.ph.PHPAR(4, 1, 1), &q.pc.PHVAR(4, 1, 1), &q.pc.PHCOEF(4, 1, 1));
  code("overall B", &q.ph.PHPAR(5, 1, 1), &q.pc.PHVAR(5, 1, 1), &q.pc.PHCOEF(5, 1, 1));
  code("c*", &q.ph.PHPAR(16, 1, 1), &q.pc.PHVAR(16, 1, 1), &q.pc.PHCOEF(16, 1, 1), true);
  check_derivatives(m, params, 2e-2);
}

TEST(Magsf, PerpendicularPartAndTimeReversal) {
  // One moment along a on an orthogonal cell with f_M = 1: |F_M|^2 = 1; at
  // H = (1 0 0) it is parallel to Q (nothing scattered), at (0 1 0) it is
  // perpendicular.
  Hand m(2, 2);
  Records& q = *m.r;
  const int a = m.atom(1, 0.0f, 0.0f, 0.0f, 0.0f);
  q.at.ATPAR(12, a) = 1.0f;
  q.sc.SFCOEF(7, 1, 1) = 1.0f;
  q.sc.SFCOEF(9, 1, 1) = 0.0f;
  m.refl(1, 0, 0, 0);
  m.refl(0, 1, 0, 0);
  m.run();
  EXPECT_NEAR(q.rf.RFA(1, 1), 1.0, 1e-6);
  EXPECT_NEAR(q.rf.RFB(1, 1), 0.0, 1e-7);
  EXPECT_NEAR(q.rf.RFB(2, 1), 0.0729, 1e-7);
  // Second card: the inversion. With E = +1 the axial moment stays; the
  // pair at +-x then scatters 2 cos(2 pi h x); with E = -1 it flips: 2 sin.
  q.at.ATPAR(1, a) = 0.1f;
  q.at.ATMULT(a) = 0.5f;
  q.sym.NSYM(1) = 2;
  for (int i = 1; i <= 3; ++i) q.sym.ROT(i, i, 2, 1) = -1;
  for (int e : {1, -1}) {
    q.sym.TIMREV(2, 1) = e;
    m.run();
    const double c = e == 1 ? std::cos(2 * kPi * 0.1 * 0) : 0.0;  // H = (0 1 0): h x = 0
    EXPECT_NEAR(q.rf.RFA(2, 1), c * c, 1e-6) << e;
  }
}

TEST(Magsf, FerroAndAntiferromagneticPair) {
  // Two atoms at 0 and 1/2 along a with moments along c: ferromagnetic
  // scatters at even h, antiferromagnetic at odd h, each with 4 M^2 f^2.
  for (int sign : {1, -1}) {
    Hand m(2, 2);
    Records& q = *m.r;
    for (float x : {0.0f, 0.5f}) {
      const int a = m.atom(2, x, 0.0f, 0.0f, 0.2f);
      q.at.ATPAR(14, a) = x == 0.0f ? 2.0f : 2.0f * sign;
    }
    m.refl(1, 0, 0, 0);
    m.refl(2, 0, 0, 0);
    m.run();
    for (int r = 1; r <= 2; ++r) {
      const int h = r;
      const double s2 = (h / 5.0) * (h / 5.0) / 4.0;
      const double fm = 2.0 * std::exp(-9.0 * s2) + 0.5;
      const double f = fm * std::exp(-0.2 * s2);
      const bool on = (sign == 1) == (h % 2 == 0);
      EXPECT_NEAR(q.rf.RFB(r, 1), on ? 0.0729 * 16.0 * f * f : 0.0, 1e-5) << sign << " h " << h;
    }
  }
}

// The reference cases of tools/magsf_reference.py built from symmetry cards
// with time reversal: one atom per case, its images supplying the moments
// the script lists site by site. Types carry its magnetic form factor.
struct MagCard { int rot[3]; int e; float t[3]; };  // diagonal rotations suffice here
struct MagCase {
  float cell[6];
  float q[3];
  float x[3], m[3];
  int mult;
  std::vector<MagCard> cards;
};

void set_cell(Records& q, const float cell[6]) {
  for (int i = 0; i < 6; ++i) q.ph.PHCELL(i + 1, 1, 1) = cell[i];
  float rmet[13];
  RECCEL(cell, rmet);
  for (int i = 0; i < 6; ++i) q.ph.PHPAR(14 + i, 1, 1) = rmet[i];
}

Hand magnetic_case(const MagCase& c) {
  Hand h(2, 2);
  Records& q = *h.r;
  set_cell(q, c.cell);
  for (int i = 0; i < 3; ++i) q.ph.PHPAR(11 + i, 1, 1) = c.q[i];
  const float form[7] = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f};
  for (int i = 0; i < 9; ++i) q.sc.SFCOEF(i + 1, 1, 1) = i < 7 ? form[i] : 0.0f;
  const int a = h.atom(1, c.x[0], c.x[1], c.x[2], 0.35f);
  for (int i = 0; i < 3; ++i) q.at.ATPAR(12 + i, a) = c.m[i];
  q.sym.NSYM(1) = static_cast<int>(c.cards.size());
  for (int n = 1; n <= q.sym.NSYM(1); ++n) {
    const MagCard& cd = c.cards[n - 1];
    for (int i = 1; i <= 3; ++i) {
      q.sym.ROT(i, i, n, 1) = cd.rot[i - 1];
      q.sym.TRANS(i, n, 1) = cd.t[i - 1];
    }
    q.sym.TIMREV(n, 1) = cd.e;
  }
  q.at.ATMULT(a) = float(c.mult) / float(q.sym.NSYM(1));
  return h;
}

const std::map<std::string, MagCase>& magnetic_cases() {
  static const std::map<std::string, MagCase> cases = [] {
    std::map<std::string, MagCase> m;
    // P with the body-centring anti-translation, 2' along b and the inversion.
    MagCase afm{{4.0f, 4.0f, 6.0f, 90, 90, 90}, {0, 0, 0}, {0, 0, 0}, {1.5f, 0.0f, 2.0f}, 2, {}};
    const int rots[4][3] = {{1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, 1}};
    const int es[4] = {1, -1, 1, -1};
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 4; ++r)
        afm.cards.push_back({{rots[r][0], rots[r][1], rots[r][2]}, c == 0 ? es[r] : -es[r],
                             {0.5f * c, 0.5f * c, 0.5f * c}});
    m["antiferromagnet body centre reversed"] = afm;
    // Hexagonal: 2' along c with c/2, the inversion, m' normal to c.
    m["ferromagnet hexagonal"] = {{4.0f, 4.0f, 6.5f, 90, 90, 120}, {0, 0, 0}, {1.0f / 3.0f, 2.0f / 3.0f, 0.25f},
                                  {2.0f, 0.0f, 0.0f}, 2,
                                  {{{1, 1, 1}, 1, {0, 0, 0}}, {{-1, -1, 1}, -1, {0, 0, 0.5f}},
                                   {{-1, -1, -1}, 1, {0, 0, 0}}, {{1, 1, -1}, -1, {0, 0, 0.5f}}}};
    m["antiferromagnet q = (0 0 1/2)"] = {{5.2f, 4.6f, 3.9f, 90, 90, 90}, {0, 0, 0.5f}, {0.2f, 0.1f, 0.3f},
                                          {0.4f, 1.8f, -0.6f}, 1, {{{1, 1, 1}, 1, {0, 0, 0}}}};
    return m;
  }();
  return cases;
}

TEST(Magsf, AgainstTheDirectSummation) {
  std::ifstream in(std::string(ZORVEL_SOURCE_DIR) + "/tests/crystal/data/magsf_reference.txt");
  ASSERT_TRUE(in) << "magsf_reference.txt";
  std::string line, name;
  struct Row { int h, k, l, m; double f2, fp2; };
  std::vector<Row> rows;
  int cases = 0, zeros = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("case ", 0) == 0) {
      name = line.substr(5);
      rows.clear();
      continue;
    }
    if (line != "end") {
      std::istringstream ls(line);
      Row r{};
      ls >> r.h >> r.k >> r.l >> r.m >> r.f2 >> r.fp2;
      rows.push_back(r);
      continue;
    }
    ASSERT_TRUE(magnetic_cases().count(name)) << name;
    Hand h = magnetic_case(magnetic_cases().at(name));
    for (const Row& r : rows) h.refl(r.h, r.k, r.l, r.m);
    h.run();
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      const int n = static_cast<int>(i) + 1;
      EXPECT_NEAR(h.r->rf.RFA(n, 1), r.f2, 2e-5 * r.f2 + 1e-6) << name << " " << r.h << r.k << r.l;
      EXPECT_NEAR(h.r->rf.RFB(n, 1), r.fp2, 2e-5 * r.f2 * 0.0729 + 1e-7) << name << " " << r.h << r.k << r.l;
      if (r.f2 > 1.0 && r.fp2 < 1e-20) ++zeros;  // a moment along Q
    }
    ++cases;
  }
  EXPECT_EQ(cases, 3);
  EXPECT_EQ(zeros, 2);
}

TEST(Magsf, MomentsPerpendicularToQKeepTheirDerivatives) {
  // Hexagonal ferromagnet: at (0 0 2) the moments lie normal to Q, so the
  // parallel part is 0 while the moments' and positions' entries are not.
  Hand h = magnetic_case(magnetic_cases().at("ferromagnet hexagonal"));
  Records& q = *h.r;
  q.at.ATPAR(13, 1) = 0.3f;  // in the plane, off a
  h.refl(0, 0, 2, 1);
  h.refl(1, 0, 1, 1);
  h.refl(2, -1, 0, 1);
  std::vector<Par> params;
  for (int p : {1, 3, 4, 5, 12, 13}) {
    params.push_back({"atom parameter", &q.at.ATPAR(p, 1)});
    q.pc.ATVAR(p, 1) = static_cast<int>(params.size());
    q.pc.ATCOEF(p, 1) = 1.0f;
  }
  check_derivatives(h, params, 2e-2);
  q.pc.NVAR = static_cast<int>(params.size());
  h.run();
  EXPECT_GT(std::fabs(q.lsq.DRVREF(5, 1)), 1e-3);  // moment along a at (0 0 2)
}

TEST(Magsf, DerivativeRowsAgainstCentralDifferences) {
  Hand m(2, 2);
  Records& q = *m.r;
  const int a1 = m.atom(2, 0.1f, 0.2f, 0.3f, 0.4f, 0.9f);
  const int a2 = m.atom(2, 0.6f, 0.7f, 0.85f, 0.3f, 1.0f);
  const float mom[2][3] = {{1.0f, 0.5f, 2.0f}, {-0.5f, 1.5f, 0.0f}};
  for (int a : {a1, a2})
    for (int i = 0; i < 3; ++i) q.at.ATPAR(12 + i, a) = mom[a - 1][i];
  q.at.ATPAR(6, a1) = 0.004f;
  q.at.ATPAR(8, a1) = 0.002f;
  q.sym.NSYM(1) = 2;  // a two-fold about c through the origin, primed
  q.sym.ROT(1, 1, 2, 1) = -1;
  q.sym.ROT(2, 2, 2, 1) = -1;
  q.sym.ROT(3, 3, 2, 1) = 1;
  q.sym.TRANS(3, 2, 1) = 0.5f;
  q.sym.TIMREV(2, 1) = -1;
  for (int a : {a1, a2}) q.at.ATMULT(a) = 0.5f;
  m.refl(1, 0, 0, 0);
  m.refl(1, 1, 1, 0);
  m.refl(0, 2, 1, 0);
  m.refl(2, 1, 3, 0);
  std::vector<Par> params;
  for (int a : {a1, a2})
    for (int p : {1, 2, 3, 4, 5, 6, 8, 9, 12, 13, 14}) {
      params.push_back({"atom parameter", &q.at.ATPAR(p, a)});
      q.pc.ATVAR(p, a) = static_cast<int>(params.size());
      q.pc.ATCOEF(p, a) = 1.0f;
    }
  for (int pn : {4, 5, 14, 17}) {
    params.push_back({"phase parameter", &q.ph.PHPAR(pn, 1, 1), pn >= 14});
    q.pc.PHVAR(pn, 1, 1) = static_cast<int>(params.size());
    q.pc.PHCOEF(pn, 1, 1) = 1.0f;
  }
  check_derivatives(m, params, 2e-2);
}

}  // namespace
}  // namespace zorvel
