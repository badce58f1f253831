// Number conversions of the record formatter. Output digits come from the
// exact binary value of the stored float (a float has a finite decimal
// expansion), so no intermediate rounding can change a printed digit.
// Rounding rule for an exact half-way value: to even, the IEEE default (0.125
// with two decimals gives 0.12, 0.375 gives 0.38).
// Input: a decimal text is rounded once, correctly, to the nearest float
// (ties to even), by exact integer comparison where a double cannot decide.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/fmtimpl.h"

namespace zorvel::fmtimpl {
namespace {

// ---------------------------------------------------------------- big integers
// Little-endian base 2^32. 64 limbs (2048 bits) bound every product formed
// here: at most 120 decimal digits (399 bits) times 10^166 (552 bits) times
// 2^151 on one side of a comparison, or a float's integer value (128 bits).
struct Big {
  static constexpr int CAP = 64;
  uint32_t v[CAP];
  int n = 0;

  void set(uint64_t x) {
    n = 0;
    while (x) {
      v[n++] = static_cast<uint32_t>(x);
      x >>= 32;
    }
  }
  bool zero() const { return n == 0; }
  void mul_add(uint32_t f, uint32_t add = 0) {
    uint64_t carry = add;
    for (int i = 0; i < n; ++i) {
      const uint64_t t = uint64_t(v[i]) * f + carry;
      v[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry && n < CAP) v[n++] = static_cast<uint32_t>(carry);
  }
  void mul_pow10(int k) {
    static constexpr uint32_t p10[10] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
    for (; k >= 9; k -= 9) mul_add(p10[9]);
    if (k > 0) mul_add(p10[k]);
  }
  void shl(int bits) {
    if (n == 0 || bits <= 0) return;
    const int limbs = bits / 32, b = bits % 32;
    int nn = n + limbs + 1;
    if (nn > CAP) nn = CAP;
    for (int i = nn - 1; i >= 0; --i) {
      const int src = i - limbs;
      uint32_t hi = (src >= 0 && src < n) ? v[src] : 0;
      uint32_t lo = (src - 1 >= 0 && src - 1 < n) ? v[src - 1] : 0;
      v[i] = b ? (hi << b) | (lo >> (32 - b)) : hi;
    }
    n = nn;
    trim();
  }
  // Divides by f in place, returns the remainder.
  uint32_t divmod(uint32_t f) {
    uint64_t rem = 0;
    for (int i = n - 1; i >= 0; --i) {
      const uint64_t cur = (rem << 32) | v[i];
      v[i] = static_cast<uint32_t>(cur / f);
      rem = cur % f;
    }
    trim();
    return static_cast<uint32_t>(rem);
  }
  void trim() {
    while (n > 0 && v[n - 1] == 0) --n;
  }
};

int compare(const Big& a, const Big& b) {
  if (a.n != b.n) return a.n < b.n ? -1 : 1;
  for (int i = a.n - 1; i >= 0; --i)
    if (a.v[i] != b.v[i]) return a.v[i] < b.v[i] ? -1 : 1;
  return 0;
}

// ------------------------------------------------------------ exact expansion
// A positive finite float as m * 2^e with m < 2^24.
void decompose(uint32_t bits, uint32_t& m, int& e) {
  const int be = static_cast<int>((bits >> 23) & 0xff);
  m = bits & 0x7fffff;
  if (be == 0) {
    e = -149;
  } else {
    m |= 0x800000;
    e = be - 150;
  }
}

uint32_t float_bits(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}

// Writes the decimal digits of x, returns their count.
int put_u64(char* out, uint64_t x) {
  char t[20];
  int n = 0;
  do {
    t[n++] = static_cast<char>('0' + x % 10);
    x /= 10;
  } while (x);
  for (int i = 0; i < n; ++i) out[i] = t[n - 1 - i];
  return n;
}

int put_u32(char* out, uint32_t x) { return put_u64(out, x); }

// Every significant digit of ax > 0: ax = 0.D[0]D[1]...D[nd-1] * 10^P,
// D without leading or trailing zeros. A float has at most 39 integer digits
// and 149 fraction digits.
constexpr int DIGBUF = 200;
int exact_digits(float ax, char* D, int& P) {
  uint32_t m;
  int e;
  decompose(float_bits(ax), m, e);
  int nd = 0;
  if (e >= 0) {
    Big N;
    N.set(m);
    N.shl(e);
    uint32_t chunk[8];
    int nc = 0;
    while (!N.zero()) chunk[nc++] = N.divmod(1000000000u);
    nd = put_u32(D, chunk[nc - 1]);
    for (int i = nc - 2; i >= 0; --i) {
      char t[9];
      uint32_t c = chunk[i];
      for (int j = 8; j >= 0; --j, c /= 10) t[j] = static_cast<char>('0' + c % 10);
      std::memcpy(D + nd, t, 9);
      nd += 9;
    }
    P = nd;
  } else {
    const int s = -e;
    const uint32_t ip = s < 24 ? m >> s : 0;
    if (ip) nd = put_u32(D, ip);
    P = nd;
    Big frac;
    frac.set(s < 24 ? (m & ((1u << s) - 1)) : m);
    const int lw = s / 32, lb = s % 32;
    while (!frac.zero()) {
      frac.mul_add(1000000000u);
      // The next nine digits are the bits from s up (below 2^30).
      uint32_t hi = 0;
      if (lw < frac.n) hi = frac.v[lw] >> lb;
      if (lb && lw + 1 < frac.n) hi |= frac.v[lw + 1] << (32 - lb);
      if (lw < frac.n) frac.v[lw] &= lb ? ((1u << lb) - 1) : 0;
      if (frac.n > lw + 1) frac.n = lw + 1;
      frac.trim();
      for (int j = 8; j >= 0; --j, hi /= 10) D[nd + j] = static_cast<char>('0' + hi % 10);
      nd += 9;
    }
  }
  int lead = 0;
  while (lead < nd && D[lead] == '0') ++lead;
  if (lead) {
    std::memmove(D, D + lead, nd - lead);
    nd -= lead;
    P -= lead;
  }
  while (nd > 0 && D[nd - 1] == '0') --nd;
  return nd;
}

// Rounds D (nd digits, exponent P) to `keep` significant digits, ties to even.
// A result of zero has nd = 0.
void round_digits(char* D, int& nd, int& P, int keep) {
  if (keep >= nd) return;
  if (keep < 0) {
    nd = 0;
    return;
  }
  bool up;
  const char c = D[keep];
  if (c != '5')
    up = c > '5';
  else if (keep + 1 < nd)
    up = true;  // digits after the 5 (trailing zeros are trimmed)
  else
    up = keep > 0 && ((D[keep - 1] - '0') & 1);
  nd = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && D[i] == '9') --i;
    if (i < 0) {
      D[0] = '1';
      nd = 1;
      ++P;
      return;
    }
    ++D[i];
    nd = i + 1;
  }
  while (nd > 0 && D[nd - 1] == '0') --nd;
}

void stars(char* out, int w) { std::memset(out, '*', w); }

// The blanks, sign and optional "0" before the digits of a real field of
// `need` columns right-justified in w; returns where the digits go.
char* lead_in(char* out, int w, int need, bool neg, bool zero_lead) {
  std::memset(out, ' ', w - need);
  char* p = out + (w - need);
  if (neg) *p++ = '-';
  if (zero_lead) *p++ = '0';
  return p;
}

// Lays out [-][int digits].[frac digits] right-justified in w columns.
// `ni` = 0 when the integer part is zero; the "0" before the point is dropped
// when the field is one column short of it.
void lay_fixed(char* out, int w, int d, bool neg, const char* intd, int ni, const char* fracd) {
  bool zero_lead = false;
  int need = neg + ni + 1 + d;
  if (ni == 0) {
    if (need + 1 <= w) {
      zero_lead = true;
      ++need;
    } else if (d == 0) {
      need = w + 1;  // "." alone is no number
    }
  }
  if (need > w) return stars(out, w);
  char* p = lead_in(out, w, need, neg, zero_lead);
  std::memcpy(p, intd, ni);
  p += ni;
  *p++ = '.';
  std::memcpy(p, fracd, d);
}

// Fixed form by 64-bit integer arithmetic, for values whose fraction has at
// most 60 bits and whose integer part is below 2^63 (nearly all values).
bool fixed_fast(char* out, int w, int d, float x) {
  uint32_t m;
  int e;
  decompose(float_bits(x) & 0x7fffffffu, m, e);
  uint64_t ip;
  char fracd[MAX_DECIMALS + 1];
  if (e >= 0) {
    if (e > 39) return false;
    ip = uint64_t(m) << e;
    std::memset(fracd, '0', d);
  } else {
    const int s = -e;
    if (s > 60) return false;
    const uint64_t mask = (uint64_t(1) << s) - 1;
    ip = uint64_t(m) >> s;
    uint64_t frac = m & mask;
    for (int i = 0; i < d; ++i) {
      frac *= 10;
      fracd[i] = static_cast<char>('0' + (frac >> s));
      frac &= mask;
    }
    const uint64_t half = uint64_t(1) << (s - 1);
    bool up = frac > half;
    if (frac == half) up = d > 0 ? ((fracd[d - 1] - '0') & 1) : (ip & 1);
    if (up) {
      int i = d - 1;
      while (i >= 0 && fracd[i] == '9') fracd[i--] = '0';
      if (i >= 0)
        ++fracd[i];
      else
        ++ip;
    }
  }
  char intd[24];
  const int ni = ip ? put_u64(intd, ip) : 0;
  bool allzero = ip == 0;
  for (int i = 0; allzero && i < d; ++i) allzero = fracd[i] == '0';
  lay_fixed(out, w, d, std::signbit(x) && !allzero, intd, ni, fracd);
  return true;
}

// The usual field (up to 9 decimals, below 2^33) in one 64-bit product:
// q = m 2^e 10^d rounded half to even; the same characters as fixed_fast.
bool fixed_short(char* out, int w, int d, float x) {
  static constexpr uint64_t P10[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};
  if (d > 9) return false;
  uint32_t m;
  int e;
  decompose(float_bits(x) & 0x7fffffffu, m, e);
  const uint64_t p = uint64_t(m) * P10[d];  // below 2^54
  uint64_t q;
  if (e >= 0) {
    if (e > 9) return false;
    q = p << e;
  } else if (-e >= 64) {
    q = 0;  // below 2^-10
  } else {
    const int s = -e;
    q = p >> s;
    const uint64_t rem = p & ((uint64_t(1) << s) - 1);
    const uint64_t half = uint64_t(1) << (s - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
  }
  const bool neg = std::signbit(x) && q != 0;
  char t[48];
  int k = 48;
  uint64_t v = q;
  for (int i = 0; i < d; ++i, v /= 10) t[--k] = static_cast<char>('0' + v % 10);
  const int frac = k;
  for (; v; v /= 10) t[--k] = static_cast<char>('0' + v % 10);
  lay_fixed(out, w, d, neg, t + k, frac - k, t + frac);
  return true;
}

}  // namespace

void put_int(char* out, int w, int m, int v) {
  const bool neg = v < 0;
  const uint64_t a = neg ? uint64_t(-int64_t(v)) : uint64_t(v);
  char dig[24];
  int nd = (a == 0 && m == 0) ? 0 : put_u64(dig, a);
  int zeros = m > nd ? m - nd : 0;
  const int need = neg + zeros + nd;
  if (need > w) return stars(out, w);
  char* p = out;
  std::memset(p, ' ', w - need);
  p += w - need;
  if (neg) *p++ = '-';
  std::memset(p, '0', zeros);
  std::memcpy(p + zeros, dig, nd);
}

void put_fixed(char* out, int w, int d, float x) {
  if (!std::isfinite(x)) return stars(out, w);
  if (fixed_short(out, w, d, x)) return;
  if (fixed_fast(out, w, d, x)) return;
  char D[DIGBUF];
  int P = 0, nd = 0;
  if (x != 0) {
    nd = exact_digits(std::fabs(x), D, P);
    round_digits(D, nd, P, P + d);
  }
  if (P > 40) return stars(out, w);
  char intd[48], fracd[MAX_DECIMALS + 1];
  int ni = 0;
  if (nd > 0 && P > 0)
    for (; ni < P; ++ni) intd[ni] = ni < nd ? D[ni] : '0';
  for (int j = 0; j < d; ++j) {
    const int idx = (nd > 0 ? P : 0) + j;
    fracd[j] = (nd > 0 && idx >= 0 && idx < nd) ? D[idx] : '0';
  }
  lay_fixed(out, w, d, std::signbit(x) && nd > 0, intd, ni, fracd);
}

void put_exp(char* out, int w, int d, float x) {
  if (!std::isfinite(x)) return stars(out, w);
  char D[DIGBUF];
  int P = 0, nd = 0;
  if (x != 0) {
    nd = exact_digits(std::fabs(x), D, P);
    round_digits(D, nd, P, d);
  }
  const bool neg = std::signbit(x) && nd > 0;
  if (nd == 0) P = 0;
  int need = neg + 1 + d + 4;
  const bool zero_lead = need + 1 <= w;
  if (zero_lead) ++need;
  if (need > w) return stars(out, w);
  char* p = lead_in(out, w, need, neg, zero_lead);
  *p++ = '.';
  for (int j = 0; j < d; ++j) *p++ = j < nd ? D[j] : '0';
  *p++ = 'E';
  *p++ = P < 0 ? '-' : '+';
  const int a = P < 0 ? -P : P;  // a float's exponent has two digits at most
  *p++ = static_cast<char>('0' + a / 10);
  *p = static_cast<char>('0' + a % 10);
}

void put_general(char* out, int w, int d, float x) {
  if (!std::isfinite(x) || w <= 4) return stars(out, w);
  int k = 0;
  if (x != 0) {
    char D[DIGBUF];
    int P = 0;
    int nd = exact_digits(std::fabs(x), D, P);
    round_digits(D, nd, P, d);
    if (P < 0 || P > d) return put_exp(out, w, d, x);
    k = P;
  } else {
    k = 1;  // zero: F(w-4).(d-1)
  }
  put_fixed(out, w - 4, d - k, x);
  std::memset(out + w - 4, ' ', 4);
}

// ------------------------------------------------------------------- input

namespace {
// Steps over an optional sign; true for a minus.
bool take_sign(const char* s, int n, int& i) {
  if (n > 0 && (s[0] == '+' || s[0] == '-')) {
    i = 1;
    return s[0] == '-';
  }
  return false;
}
}  // namespace

bool parse_int(const char* s, int n, int& out) {
  if (n == 0) {
    out = 0;
    return true;
  }
  int i = 0;
  const bool neg = take_sign(s, n, i);
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

namespace {

constexpr int MAX_SIG = 120;  // more than the 113 significant digits of any float midpoint

// M * 10^E against (2m + 1) * 2^(e - 1), the midpoint above the float (m, e).
int compare_midpoint(const Big& M, int64_t E, bool sticky, uint32_t bits) {
  uint32_t m;
  int e;
  decompose(bits, m, e);
  Big L = M, R;
  R.set(2 * uint64_t(m) + 1);
  if (E >= 0)
    L.mul_pow10(static_cast<int>(E));
  else
    R.mul_pow10(static_cast<int>(-E));
  const int j = e - 1;
  if (j >= 0)
    R.shl(j);
  else
    L.shl(-j);
  int c = compare(L, R);
  if (c == 0 && sticky) c = 1;
  return c;
}

// Nearest float to 0.sig * 10^p with sig the nsig digits: false on overflow.
bool decimal_to_float(const char* sig, int nsig, int64_t dexp, bool sticky, float& out) {
  static const double p10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (nsig == 0) {
    out = 0.0f;
    return true;
  }
  const int64_t p = nsig + dexp;  // 10^(p-1) <= value < 10^p
  if (p > 40) return false;
  if (p < -46) {  // below half the smallest subnormal
    out = 0.0f;
    return true;
  }
  if (nsig <= 15 && !sticky && dexp >= -22 && dexp <= 22) {
    // Exact integer times or over an exact power: one correctly rounded
    // double; its float rounding is right unless it sits on a float midpoint.
    uint64_t M = 0;
    for (int i = 0; i < nsig; ++i) M = M * 10 + uint64_t(sig[i] - '0');
    const double dv = dexp < 0 ? double(M) / p10[-dexp] : double(M) * p10[dexp];
    const float f = static_cast<float>(dv);
    if (std::isfinite(f)) {
      const double back = f;
      if (back == dv) {
        out = f;
        return true;
      }
      const float g = std::nextafter(f, dv > back ? INFINITY : 0.0f);
      if (dv != (back + double(g)) * 0.5) {
        out = f;
        return true;
      }
    }
  }
  // A near candidate from a double, then exact steps to the right neighbour.
  uint64_t lead = 0;
  const int nl = nsig < 17 ? nsig : 17;
  for (int i = 0; i < nl; ++i) lead = lead * 10 + uint64_t(sig[i] - '0');
  const double approx = double(lead) * std::pow(10.0, double(dexp + (nsig - nl)));
  uint32_t u = approx >= 3.5e38 ? 0x7f800000u : float_bits(static_cast<float>(approx));
  Big M;
  M.set(0);
  for (int i = 0; i < nsig; ++i) M.mul_add(10, static_cast<uint32_t>(sig[i] - '0'));
  for (int guard = 0; guard < 64; ++guard) {
    if (u < 0x7f800000u) {
      const int c = compare_midpoint(M, dexp, sticky, u);
      if (c > 0 || (c == 0 && (u & 1))) {
        ++u;
        continue;
      }
    }
    if (u > 0) {
      const int c = compare_midpoint(M, dexp, sticky, u - 1);
      if (c < 0 || (c == 0 && (u & 1))) {
        --u;
        continue;
      }
    }
    break;
  }
  if (u >= 0x7f800000u) return false;
  std::memcpy(&out, &u, 4);
  return true;
}

}  // namespace

bool parse_real(const char* s, int n, int implied, float& out, bool* overflow) {
  if (overflow) *overflow = false;
  if (n == 0) {
    out = 0.0f;
    return true;
  }
  int i = 0;
  const bool neg = take_sign(s, n, i);
  char sig[MAX_SIG];
  int nsig = 0;
  bool sticky = false, point = false, any = false;
  int64_t dexp = 0;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (nsig == 0 && c == '0') {
        if (point) --dexp;
      } else if (nsig < MAX_SIG) {
        sig[nsig++] = c;
        if (point) --dexp;
      } else {
        if (c != '0') sticky = true;
        if (!point) ++dexp;
      }
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  int64_t ex = 0;
  if (i < n) {
    const char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
    } else if (c != '+' && c != '-') {
      return false;
    }
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      eneg = s[i] == '-';
      ++i;
    }
    if (i == n) return false;
    for (; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      if (ex < 1000000) ex = ex * 10 + (s[i] - '0');
    }
    if (eneg) ex = -ex;
  }
  if (!point) dexp -= implied;
  dexp += ex;
  float v;
  if (!decimal_to_float(sig, nsig, dexp, sticky, v)) {
    if (overflow) *overflow = true;  // a number, but beyond a float
    return false;
  }
  out = neg ? -v : v;
  return true;
}

// The fewest significant digits (at most 9, which every float needs at
// most) whose correctly rounded value is x again.
int put_shortest(char* out, float x) {
  if (!std::isfinite(x)) {
    std::memcpy(out, "***", 3);
    return 3;
  }
  if (x == 0) {
    std::memcpy(out, "0.0", 3);
    return 3;
  }
  char D[DIGBUF];
  int P = 0;
  const int nd = exact_digits(std::fabs(x), D, P);
  char T[DIGBUF];
  int n = 0, Q = 0;
  for (int keep = 1; keep <= 9; ++keep) {
    std::memcpy(T, D, nd);
    n = nd;
    Q = P;
    round_digits(T, n, Q, keep);
    float back;
    if (decimal_to_float(T, n, Q - n, false, back) && back == std::fabs(x)) break;
  }
  // Fixed form while it stays short (13 characters), else d.dddE<exp>.
  char* p = out;
  if (std::signbit(x)) *p++ = '-';
  char fixed[64];
  int nf = 0;
  if (Q <= 0) {
    fixed[nf++] = '0';
    fixed[nf++] = '.';
    for (int i = 0; i < -Q; ++i) fixed[nf++] = '0';
    for (int i = 0; i < n; ++i) fixed[nf++] = T[i];
  } else if (Q < n) {
    for (int i = 0; i < n; ++i) {
      if (i == Q) fixed[nf++] = '.';
      fixed[nf++] = T[i];
    }
  } else if (Q <= 12) {
    for (int i = 0; i < Q; ++i) fixed[nf++] = i < n ? T[i] : '0';
    fixed[nf++] = '.';
    fixed[nf++] = '0';
  }
  if (nf > 0 && Q >= -6 && (p - out) + nf <= 13) {
    std::memcpy(p, fixed, nf);
    return static_cast<int>(p - out) + nf;
  }
  *p++ = T[0];
  *p++ = '.';
  if (n == 1) *p++ = '0';
  for (int i = 1; i < n; ++i) *p++ = T[i];
  *p++ = 'E';
  int e = Q - 1;
  if (e < 0) {
    *p++ = '-';
    e = -e;
  }
  if (e >= 10) *p++ = static_cast<char>('0' + e / 10);
  *p++ = static_cast<char>('0' + e % 10);
  return static_cast<int>(p - out);
}

}  // namespace zorvel::fmtimpl
