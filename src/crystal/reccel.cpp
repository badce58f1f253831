/*
 * Turns a direct cell into its reciprocal, in double, rounding to float only when storing. RECCEL
 * takes the angles in degrees and fills the 13-value metric that DSTAR2 reads. RECESD instead
 * takes cosines with their e.s.d.s. It propagates them through one Jacobian to the reciprocal
 * lengths and angles, then forms the volume and its e.s.d. from those results.
 */
#include "crystal/reccel.h"

#include <cmath>

namespace zorvel {

namespace {
// Single-precision pi and the degree conversions of the cell routines.
constexpr float PI_F = 3.1415927f;
constexpr float RAD2DEG_F = 57.29578f;
}  // namespace

// Reciprocal cell from the direct one (International Tables Vol. B, 1.1.3),
// in double; every stored value is rounded to float first, and positions
// 7-12 are formed from those stored values.
void RECCEL(const float cell[6], float rmet[13]) {
  double c[3], s[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = std::cos(static_cast<double>(cell[3 + i]) * PI_F / 180.0);
    // The root gives a sine of 0 or more, as an angle between 0 and 180 degrees has.
    s[i] = std::sqrt(1.0 - c[i] * c[i]);
  }
  const double a = cell[0], b = cell[1], cc = cell[2];
  // For a cube of edge 5 all cosines are 0, so the root is 1, V = 125 and a* = 25 * 1 / 125 = 0.2.
  const double v = a * b * cc * std::sqrt(1.0 + 2.0 * c[0] * c[1] * c[2] - c[0] * c[0] - c[1] * c[1] - c[2] * c[2]);
  rmet[0] = static_cast<float>(b * cc * s[0] / v);
  rmet[1] = static_cast<float>(a * cc * s[1] / v);
  rmet[2] = static_cast<float>(a * b * s[2] / v);
  // cos alpha* = (cos beta cos gamma - cos alpha) / (sin beta sin gamma); it is 0 when all angles
  // are 90.
  rmet[3] = static_cast<float>((c[1] * c[2] - c[0]) / (s[1] * s[2]));
  rmet[4] = static_cast<float>((c[0] * c[2] - c[1]) / (s[0] * s[2]));
  rmet[5] = static_cast<float>((c[0] * c[1] - c[2]) / (s[0] * s[1]));
  const double as = rmet[0], bs = rmet[1], cs = rmet[2];
  rmet[6] = static_cast<float>(as * as);
  rmet[7] = static_cast<float>(bs * bs);
  rmet[8] = static_cast<float>(cs * cs);
  rmet[9] = static_cast<float>(2.0 * bs * cs * rmet[3]);
  rmet[10] = static_cast<float>(2.0 * cs * as * rmet[4]);
  rmet[11] = static_cast<float>(2.0 * as * bs * rmet[5]);
  rmet[12] = static_cast<float>(1.0 / v);
}

// Reciprocal cell with first-order error propagation, the input errors taken
// as uncorrelated; the angle e.s.d.s stay in radians until the volume e.s.d.
// is formed.
void RECESD(const float x[6], const float sx[6], float y[6], float sy[6], float& v, float& sv) {
  const double c1 = x[3], c2 = x[4], c3 = x[5];
  const double cv[3] = {c1, c2, c3};
  double sn[3];
  for (int i = 0; i < 3; ++i) sn[i] = std::sqrt(1.0 - cv[i] * cv[i]);
  const double s1 = sn[0], s2 = sn[1], s3 = sn[2];
  const double g = 1.0 + 2.0 * c1 * c2 * c3 - c1 * c1 - c2 * c2 - c3 * c3;
  const double w = std::sqrt(g);
  const double d[3] = {c2 * c3 - c1, c3 * c1 - c2, c1 * c2 - c3};
  const double e[3] = {s2 * s3, s3 * s1, s1 * s2};
  // dD_i/dc_j and dE_i/dc_j
  const double dd[3][3] = {{-1.0, c3, c2}, {c3, -1.0, c1}, {c2, c1, -1.0}};
  const double de[3][3] = {{0.0, -c2 * s3 / s2, -c3 * s2 / s3},
                           {-c1 * s3 / s1, 0.0, -c3 * s1 / s3},
                           {-c1 * s2 / s1, -c2 * s1 / s2, 0.0}};
  double yl[3], cc[3], ss[3], ya[3];
  for (int i = 0; i < 3; ++i) {
    // a* = sin alpha / (a w), where w = V / (abc); for the cube of edge 5 it is 1/5.
    yl[i] = sn[i] / (x[i] * w);
    cc[i] = d[i] / e[i];
    ss[i] = std::sqrt(1.0 - cc[i] * cc[i]);
    ya[i] = std::acos(cc[i]);
  }
  // Rows are the three lengths, then the three angles in radians; columns are the three lengths,
  // then the three cosines. The angle rows stay zero in the length columns, since the reciprocal
  // angles depend only on the cosines.
  double m[6][6] = {};
  for (int i = 0; i < 3; ++i) {
    m[i][i] = -yl[i] / x[i];
    for (int j = 0; j < 3; ++j) {
      m[i][3 + j] = -yl[i] * (d[j] / w) / w;
      if (j == i) m[i][3 + j] += -(cv[i] / sn[i]) / (x[i] * w);
      m[3 + i][3 + j] = (de[i][j] * d[i] - e[i] * dd[i][j]) / (ss[i] * e[i] * e[i]);
    }
  }
  double sy_d[6];
  // Each e.s.d. is a root sum of squares of m[i][j] sx[j], with no covariance terms.
  for (int i = 0; i < 6; ++i) {
    double sum = 0.0;
    for (int j = 0; j < 6; ++j) {
      const double t = m[i][j] * sx[j];
      sum += t * t;
    }
    sy_d[i] = std::sqrt(sum);
  }
  const double gs = 1.0 + 2.0 * cc[0] * cc[1] * cc[2] - cc[0] * cc[0] - cc[1] * cc[1] - cc[2] * cc[2];
  const double vol = yl[0] * yl[1] * yl[2] * std::sqrt(gs);
  // Relative volume error from each reciprocal angle: sin(angle_i) (cos_i - cos_j cos_k) / gs,
  // times that angle's e.s.d. in radians.
  const double t1 = sy_d[3] * ss[0] * (cc[0] - cc[2] * cc[1]) / gs;
  const double t2 = sy_d[4] * ss[1] * (cc[1] - cc[2] * cc[0]) / gs;
  const double t3 = sy_d[5] * ss[2] * (cc[2] - cc[1] * cc[0]) / gs;
  double rel = t1 * t1 + t2 * t2 + t3 * t3;
  for (int i = 0; i < 3; ++i) {
    const double r = sy_d[i] / yl[i];
    rel += r * r;
  }
  for (int i = 0; i < 3; ++i) {
    y[i] = static_cast<float>(yl[i]);
    y[3 + i] = static_cast<float>(ya[i] * RAD2DEG_F);
    sy[i] = static_cast<float>(sy_d[i]);
    sy[3 + i] = static_cast<float>(sy_d[3 + i] * (180.0 / PI_F));
  }
  v = static_cast<float>(vol);
  // sv = vol * sqrt(rel), where rel adds the squared relative errors of the three lengths and the
  // three angle terms.
  sv = static_cast<float>(vol * std::sqrt(rel));
}

}  // namespace zorvel
