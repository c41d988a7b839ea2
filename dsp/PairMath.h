#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvantadelay::dsp::pairmath {

// exp, log and sin in double precision on two or four values at once, for the per-sample paths
// that need them in pairs (the two wobble phases, the feedback law) and the block paths that
// run many independent values (the clipper over a stretch of samples) or where libm's call and
// special-case overhead dominates. exp and log reduce through small exact tables so that short
// polynomials without divisions remain: their latency, not their instruction count, bounds a
// single chain. sin is fdlibm's. exp is within 1 ulp of libm and sin within 2; log is within
// 2^-51 absolute (relative above e), which is what the exponents of its callers need. None of
// them branches, and every lane follows the same operations in the same order, so a value gets
// the same bits in a Pair, in a Quad, and in any build of the calling routine (a Quad is two
// SSE2 registers in the baseline build and one AVX2 register where that build is chosen).
// Each function states its domain; callers keep libm outside it.
//
// The kernels are always inlined: a 32-byte vector never crosses a call, so its calling
// convention (which differs between the baseline and the AVX2 build) never matters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using Pair = double __attribute__((vector_size(16)));
using PairBits = std::uint64_t __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
using QuadBits = std::uint64_t __attribute__((vector_size(32)));

template <class V>
struct Lanes;
template <>
struct Lanes<Pair> {
    using Bits = PairBits;
    static constexpr int kCount = 2;
};
template <>
struct Lanes<Quad> {
    using Bits = QuadBits;
    static constexpr int kCount = 4;
};
template <class V>
using BitsOf = typename Lanes<V>::Bits;

inline constexpr double kLn2Hi = 6.93147180369123816490e-01; // low 21 bits zero: k * kLn2Hi is exact
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kShift = 0x1.8p52; // adding it rounds to an integer kept in the low bits

// Lanes from and to memory of any alignment.
template <class V>
[[gnu::always_inline]] inline V load(const double* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline void store(double* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

namespace detail {

struct LogPoint {
    double inverse; // 1 / c, rounded: any value near it works, the table keeps its exact log
    double log;     // log c = -log(inverse), correctly rounded
};

// c near the middle of each of the 64 slices of [0x1.6p-1, 0x1.6p0) cut by the top mantissa bits.
inline constexpr LogPoint kLogPoints[64] = {
    {0x1.724287f46debcp+0, -0x1.79e26687cfb3dp-2},
    {0x1.6e1f76b4337c7p+0, -0x1.6e60ee6af1973p-2},
    {0x1.6a13cd1537290p+0, -0x1.630030b3aac48p-2},
    {0x1.661ec6a5122f9p+0, -0x1.57bf753c8d1fbp-2},
    {0x1.623fa77016240p+0, -0x1.4c9e09e172c3dp-2},
    {0x1.5e75bb8d015e7p+0, -0x1.419b423d5e8c6p-2},
    {0x1.5ac056b015ac0p+0, -0x1.36b6776be1116p-2},
    {0x1.571ed3c506b3ap+0, -0x1.2bef07cdc9355p-2},
    {0x1.5390948f40febp+0, -0x1.214456d0eb8d5p-2},
    {0x1.5015015015015p+0, -0x1.16b5ccbacfb73p-2},
    {0x1.4cab88725af6ep+0, -0x1.0c42d676162e2p-2},
    {0x1.49539e3b2d067p+0, -0x1.01eae5626c691p-2},
    {0x1.460cbc7f5cf9ap+0, -0x1.ef5ade4dcffe5p-3},
    {0x1.42d6625d51f87p+0, -0x1.db13db0d48941p-3},
    {0x1.3fb013fb013fbp+0, -0x1.c6ffbc6f00f71p-3},
    {0x1.3c995a47babe7p+0, -0x1.b31d8575bce3bp-3},
    {0x1.3991c2c187f63p+0, -0x1.9f6c407089663p-3},
    {0x1.3698df3de0748p+0, -0x1.8beafeb38fe8fp-3},
    {0x1.33ae45b57bcb2p+0, -0x1.7898d85444c74p-3},
    {0x1.30d190130d190p+0, -0x1.6574ebe8c1339p-3},
    {0x1.2e025c04b8097p+0, -0x1.527e5e4a1b58dp-3},
    {0x1.2b404ad012b40p+0, -0x1.3fb45a59928cap-3},
    {0x1.288b01288b013p+0, -0x1.2d1610c86813dp-3},
    {0x1.25e22708092f1p+0, -0x1.1aa2b7e23f729p-3},
    {0x1.23456789abcdfp+0, -0x1.08598b59e3a07p-3},
    {0x1.20b470c67c0d9p+0, -0x1.ec739830a1126p-4},
    {0x1.1e2ef3b3fb874p+0, -0x1.c885801bc4b20p-4},
    {0x1.1bb4a4046ed29p+0, -0x1.a4e7640b1bc38p-4},
    {0x1.19453808ca29cp+0, -0x1.8197e2f40e3f0p-4},
    {0x1.16e0689427379p+0, -0x1.5e95a4d9791cdp-4},
    {0x1.1485f0e0acd3bp+0, -0x1.3bdf5a7d1ee5ep-4},
    {0x1.12358e75d3033p+0, -0x1.1973bd1465561p-4},
    {0x1.0fef010fef011p+0, -0x1.eea31c006b87cp-5},
    {0x1.0db20a88f4696p+0, -0x1.aaef2d0fb1108p-5},
    {0x1.0b7e6ec259dc8p+0, -0x1.67c94f2d4bb65p-5},
    {0x1.0953f39010954p+0, -0x1.252f32f8d1840p-5},
    {0x1.073260a47f7c6p+0, -0x1.c63d2ec14aad7p-6},
    {0x1.05197f7d73404p+0, -0x1.432a925980cbcp-6},
    {0x1.03091b51f5e1ap+0, -0x1.82448a388a283p-7},
    {0x1.0101010101010p+0, -0x1.0080559588b25p-8},
    {0x1.fc07f01fc07f0p-1, 0x1.fe02a6b106799p-8},
    {0x1.f44659e4a4271p-1, 0x1.7b91b07d5b126p-6},
    {0x1.ecc07b301ecc0p-1, 0x1.39e87b9febd68p-5},
    {0x1.e573ac901e574p-1, 0x1.b42dd711971b9p-5},
    {0x1.de5d6e3f8868ap-1, 0x1.16536eea37ae3p-4},
    {0x1.d77b654b82c34p-1, 0x1.51b073f06183cp-4},
    {0x1.d0cb58f6ec074p-1, 0x1.8c345d6319b23p-4},
    {0x1.ca4b3055ee191p-1, 0x1.c5e548f5bc743p-4},
    {0x1.c3f8f01c3f8f0p-1, 0x1.fec9131dbeabcp-4},
    {0x1.bdd2b899406f7p-1, 0x1.1b72ad52f67a2p-3},
    {0x1.b7d6c3dda338bp-1, 0x1.371fc201e8f75p-3},
    {0x1.b2036406c80d9p-1, 0x1.526e5e3a1b438p-3},
    {0x1.ac5701ac5701bp-1, 0x1.6d60fe719d21bp-3},
    {0x1.a6d01a6d01a6dp-1, 0x1.87fa06520c911p-3},
    {0x1.a16d3f97a4b02p-1, 0x1.a23bc1fe2b561p-3},
    {0x1.9c2d14ee4a102p-1, 0x1.bc286742d8cd4p-3},
    {0x1.970e4f80cb872p-1, 0x1.d5c216b4fbb94p-3},
    {0x1.920fb49d0e229p-1, 0x1.ef0adcbdc5935p-3},
    {0x1.8d3018d3018d3p-1, 0x1.0402594b4d041p-2},
    {0x1.886e5f0abb04ap-1, 0x1.1058bf9ae4ad4p-2},
    {0x1.83c977ab2beddp-1, 0x1.1c898c16999fbp-2},
    {0x1.7f405fd017f40p-1, 0x1.2895a13de86a4p-2},
    {0x1.7ad2208e0ecc3p-1, 0x1.347dd9a987d56p-2},
    {0x1.767dce434a9b1p-1, 0x1.404308686a7e4p-2},
};

// 2^(j / 64), correctly rounded.
inline constexpr double kExp2Sixtyfourths[64] = {
    0x1.0000000000000p+0,
    0x1.02c9a3e778061p+0,
    0x1.059b0d3158574p+0,
    0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0,
    0x1.0e3ec32d3d1a2p+0,
    0x1.11301d0125b51p+0,
    0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0,
    0x1.1a35beb6fcb75p+0,
    0x1.1d4873168b9aap+0,
    0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0,
    0x1.26b4565e27cddp+0,
    0x1.29e9df51fdee1p+0,
    0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0,
    0x1.33c08b26416ffp+0,
    0x1.371a7373aa9cbp+0,
    0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0,
    0x1.4160a21f72e2ap+0,
    0x1.44e086061892dp+0,
    0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0,
    0x1.4f9b2769d2ca7p+0,
    0x1.5342b569d4f82p+0,
    0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0,
    0x1.5e76f15ad2148p+0,
    0x1.6247eb03a5585p+0,
    0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0,
    0x1.6dfb23c651a2fp+0,
    0x1.71f75e8ec5f74p+0,
    0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0,
    0x1.7e2f336cf4e62p+0,
    0x1.82589994cce13p+0,
    0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0,
    0x1.8f1ae99157736p+0,
    0x1.93737b0cdc5e5p+0,
    0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0,
    0x1.a0c667b5de565p+0,
    0x1.a5503b23e255dp+0,
    0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0,
    0x1.b33a2b84f15fbp+0,
    0x1.b7f76f2fb5e47p+0,
    0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0,
    0x1.c67f12e57d14bp+0,
    0x1.cb720dcef9069p+0,
    0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0,
    0x1.da9e603db3285p+0,
    0x1.dfc97337b9b5fp+0,
    0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0,
    0x1.efa1bee615a27p+0,
    0x1.f50765b6e4540p+0,
    0x1.fa7c1819e90d8p+0,
};

// One table entry a lane.
template <class V>
[[gnu::always_inline]] inline V pick(const double* table, BitsOf<V> index) noexcept
{
    V v {};
    for (int lane = 0; lane < Lanes<V>::kCount; ++lane)
        v[lane] = table[index[lane]];
    return v;
}

template <class V>
[[gnu::always_inline]] inline void pickLogPoints(BitsOf<V> slice, V& inverse, V& log) noexcept
{
    for (int lane = 0; lane < Lanes<V>::kCount; ++lane) {
        inverse[lane] = kLogPoints[slice[lane]].inverse;
        log[lane] = kLogPoints[slice[lane]].log;
    }
}

} // namespace detail

// log x + offset for positive, normal, finite x (the offset joins the terms that are known early).
template <class V>
[[gnu::always_inline]] inline V logPlus(V x, double offset) noexcept
{
    using Bits = BitsOf<V>;
    // x = 2^k z with z in [0x1.6p-1, 0x1.6p0); log x = k ln2 + log c + log1p(z / c - 1).
    const Bits ix = std::bit_cast<Bits>(x);
    const Bits shifted = ix + 0x000a000000000000u; // ix - bits(0x1.6p-1) + (1023 << 52)
    const Bits biasedK = shifted >> 52;
    const Bits slice = (shifted >> 46) & 63u;
    const V z = std::bit_cast<V>(ix - (biasedK << 52) + 0x3ff0000000000000u);
    const V k = std::bit_cast<V>(biasedK | 0x4330000000000000u) - (0x1p52 + 1023.0);
    V inverse, logC;
    detail::pickLogPoints<V>(slice, inverse, logC);
    const V early = k * kLn2Hi + (logC + offset);

    // |r| < 2^-7; the series to r^7 is exact to 2^-59.
    const V r = z * inverse - 1.0;
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V tail = r2 * (-0.5 + r * (1.0 / 3.0)) + r4 * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6.0 + r * (1.0 / 7.0)));
    return (early + r) + (tail + k * kLn2Lo);
}

// Natural logarithm of positive, normal, finite values.
template <class V>
[[gnu::always_inline]] inline V log(V x) noexcept
{
    return logPlus(x, 0.0);
}

// e^x for |x| <= 708.
template <class V>
[[gnu::always_inline]] inline V exp(V x) noexcept
{
    using Bits = BitsOf<V>;
    // x = (64 m + j) ln2 / 64 + r with |r| <= ln2 / 128; e^x = 2^m 2^(j/64) e^r.
    constexpr double kSixtyfourOverLn2 = 0x1.71547652b82fep+6;
    const V kd = x * kSixtyfourOverLn2 + kShift;
    const V k = kd - kShift;
    const V r = (x - k * (kLn2Hi / 64.0)) - k * (kLn2Lo / 64.0);
    const Bits kBits = std::bit_cast<Bits>(kd);
    const Bits twoToJ = std::bit_cast<Bits>(detail::pick<V>(detail::kExp2Sixtyfourths, kBits & 63u));
    // (kBits >> 6) << 52 leaves m << 52: the shift's high bits fall off the top.
    const V scale = std::bit_cast<V>(twoToJ + ((kBits >> 6) << 52));

    // e^r - 1 to r^6; the next term is below 2^-65.
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V expm1 = (r + r2 * (0.5 + r * (1.0 / 6.0))) + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0));
    return scale + scale * expm1;
}

inline constexpr double kSinLimit = 65536.0;

// sin x for |x| <= kSinLimit.
template <class V>
[[gnu::always_inline]] inline V sin(V x) noexcept
{
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    // pi/2 in three parts; the first two have 33 significant bits, so n times them is exact.
    constexpr double kPio2A = 1.57079632673412561417e+00, kPio2B = 6.07710050630396597660e-11,
                     kPio2C = 2.02226624879595063154e-21;
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    // x = n pi/2 + r with |r| <= pi/4; x - n kPio2A is exact.
    const V nd = x * kTwoOverPi + kShift;
    const V n = nd - kShift;
    const V r = ((x - n * kPio2A) - n * kPio2B) - n * kPio2C;

    const V z = r * r;
    const V sine = r + (z * r) * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const V w = z * z;
    const V q = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const V hz = 0.5 * z;
    const V v = 1.0 - hz;
    const V cosine = v + (((1.0 - v) - hz) + z * q);

    // Quadrant n mod 4: sin r, cos r, -sin r, -cos r.
    const BitsOf<V> quadrant = std::bit_cast<BitsOf<V>>(nd);
    const V value = (quadrant & 1u) != 0 ? cosine : sine;
    return (quadrant & 2u) != 0 ? -value : value;
}

// The guarded forms below are what the signal paths call.

// e^x; libm outside the kernel's domain.
inline double exponential(double x) noexcept
{
    return std::fabs(x) <= 708.0 ? exp(Pair {x, x})[0] : std::exp(x);
}

// {sin a, sin b}; libm outside the kernel's domain.
inline Pair sines(double a, double b) noexcept
{
    if (std::fabs(a) <= kSinLimit && std::fabs(b) <= kSinLimit)
        return sin(Pair {a, b});
    return Pair {std::sin(a), std::sin(b)};
}

// base^exponent as exp(exponent log base); within (|exponent log base| + 2) ulp or so of pow.
// Falls back to pow wherever the kernels' domains end (zero, subnormal, huge or special values).
inline double power(double base, double exponent) noexcept
{
    if (base >= 0x1p-1022 && base <= 0x1p1023) {
        const double t = exponent * log(Pair {base, base})[0];
        if (std::fabs(t) <= 64.0)
            return exp(Pair {t, t})[0];
    }
    return std::pow(base, exponent);
}

#pragma GCC diagnostic pop

} // namespace orvantadelay::dsp::pairmath
