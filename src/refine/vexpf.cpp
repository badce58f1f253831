// The C library's expf on processors with FMA (and AVX2) reduces x by
// k ln2/32, looks 2^(k/32) up in a table and takes a cubic in the rest, in
// double precision with fused multiply-adds. The same steps on four values
// at once give the same bits; anything else (no FMA, |x| >= 88, NaN) goes
// to std::exp itself.

#include "refine/vexpf.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define ZORVEL_VEXPF_AVX2 1
#endif

namespace zorvel {

#ifdef ZORVEL_VEXPF_AVX2
namespace {

// 2^(i/32) as double bits, less i << 47 (added back with the exponent).
constexpr uint64_t TAB[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540};

constexpr double INVLN2N = 0x1.71547652b82fep+5;  // 32 / ln 2
constexpr double SHIFT = 0x1.8p+52;
constexpr double C0 = 0x1.c6af84b912394p-20;  // the cubic in r, scaled by 32^-3, 32^-2, 32^-1
constexpr double C1 = 0x1.ebfce50fac4f3p-13;
constexpr double C2 = 0x1.62e42ff0c52d6p-6;

__attribute__((target("avx2,fma"))) void exp4(const float* x, float* y, int n) {
  const __m256d invln2n = _mm256_set1_pd(INVLN2N);
  const __m256d shift = _mm256_set1_pd(SHIFT);
  const __m256d c0 = _mm256_set1_pd(C0);
  const __m256d c1 = _mm256_set1_pd(C1);
  const __m256d c2 = _mm256_set1_pd(C2);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256i mask = _mm256_set1_epi64x(31);
  const __m128i absmask = _mm_set1_epi32(0x7fffffff);
  const __m128i big = _mm_set1_epi32(0x429fffff);  // |x| >= 88 from here up, NaN included
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128 xf = _mm_loadu_ps(x + j);
    const __m256d xd = _mm256_cvtps_pd(xf);
    __m256d kd = _mm256_fmadd_pd(invln2n, xd, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_fmsub_pd(invln2n, xd, kd);
    __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(TAB), _mm256_and_si256(ki, mask), 8);
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d z = _mm256_fmadd_pd(r, c0, c1);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d p = _mm256_fmadd_pd(r, c2, one);
    p = _mm256_fmadd_pd(z, r2, p);
    __m128 yf = _mm256_cvtpd_ps(_mm256_mul_pd(p, s));
    const __m128i special = _mm_cmpgt_epi32(_mm_and_si128(_mm_castps_si128(xf), absmask), big);
    if (!_mm_testz_si128(special, special)) {
      // The library's own special cases, from the values read before a row
      // done in place is overwritten.
      alignas(16) float xs[4], ys[4];
      alignas(16) int sp[4];
      _mm_store_ps(xs, xf);
      _mm_store_ps(ys, yf);
      _mm_store_si128(reinterpret_cast<__m128i*>(sp), special);
      for (int l = 0; l < 4; ++l)
        if (sp[l]) ys[l] = std::exp(xs[l]);
      yf = _mm_load_ps(ys);
    }
    _mm_storeu_ps(y + j, yf);
  }
  for (; j < n; ++j) y[j] = std::exp(x[j]);
}

// FMA, AVX2 and the system's saving of the AVX registers, as the C library
// checks them to pick its FMA expf. Asked on first use: processor queries are
// slow under virtual machines, and a run without profiles needs none.
bool ask_fma() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool fma = c & (1u << 12), osxsave = c & (1u << 27), avx = c & (1u << 28);
  if (!(fma && osxsave && avx)) return false;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6u) != 6u) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return b & (1u << 5);
}

bool have_fma() {
  static const bool yes = ask_fma();
  return yes;
}

}  // namespace
#endif

void VEXPF(const float* x, float* y, int n) {
#ifdef ZORVEL_VEXPF_AVX2
  if (have_fma()) return exp4(x, y, n);
#endif
  for (int j = 0; j < n; ++j) y[j] = std::exp(x[j]);
}

}  // namespace zorvel
