/*
 * Copies the curves and points of an optimised Little CMS pipeline into flat lookup tables and
 * runs rows of BGRA pixels through them. fromOptimisedPipeline accepts only a pipeline whose
 * layout and interpolation the code can reproduce, and otherwise returns none. It fills the
 * offsets, fractions, strides and points once; the transforms only read them. transformBGRA sends
 * whole groups of eight pixels to the AVX2 path where that is available and the rest to the scalar
 * path. One row can pass through both, so a change to the arithmetic of one must be made in the
 * other.
 */
#include "QuorvinImageKit/ColorLookup/ProfileLattice.hpp"

#include "Platform/ci/Lanes.hpp"

#include <lcms2_plugin.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qik {

// Works by elimination: the stages, their data, the interpolation settings and the memory layout
// are checked before anything is copied. The result holds its own copies and no pointer into the
// pipeline.
std::optional<ProfileLattice> ProfileLattice::fromOptimisedPipeline(const cmsPipeline* pipeline) {
    if (!pipeline || cmsPipelineInputChannels(pipeline) != 3 || cmsPipelineOutputChannels(pipeline) != 3) {
        return std::nullopt;
    }
    // Curves and a table where the grey axis gave usable curves, the table alone (read at
    // the levels as they are) where it did not.
    cmsStage* curveStage = nullptr;
    // The curve stage stays null when only the single-table shape matches; further down that means
    // the levels are used without a curve.
    cmsStage* tableStage = nullptr;
    if (!cmsPipelineCheckAndRetreiveStages(pipeline, 2, cmsSigCurveSetElemType, cmsSigCLutElemType, &curveStage,
                                           &tableStage) &&
        !cmsPipelineCheckAndRetreiveStages(pipeline, 1, cmsSigCLutElemType, &tableStage)) {
        return std::nullopt;
    }
    const auto* curves = curveStage ? static_cast<const _cmsStageToneCurvesData*>(cmsStageData(curveStage)) : nullptr;
    const auto* table = static_cast<const _cmsStageCLutData*>(cmsStageData(tableStage));
    // HasFloatValues is tested before Tab.T because the table pointer is a union, and its 16-bit
    // member is meaningful only for a table without floats.
    if ((curveStage && (!curves || curves->nCurves != 3 || !curves->TheCurves)) || !table || table->HasFloatValues ||
        !table->Tab.T || !table->Params) {
        return std::nullopt;
    }
    const cmsInterpParams& params = *table->Params;
    // Tetrahedral, in 16 bits.
    constexpr cmsUInt32Number otherInterpolation = CMS_LERP_FLAGS_FLOAT | CMS_LERP_FLAGS_TRILINEAR;
    // The interpolation settings must point at the same points that are copied below, or the
    // strides checked here would describe another table.
    if (params.nInputs != 3 || params.nOutputs != 3 || params.Table != table->Tab.T ||
        (params.dwFlags & otherInterpolation) != 0) {
        return std::nullopt;
    }
    // Points run blue fastest, three values each: the strides of the three axes.
    std::size_t entries = 3;
    // Starting from blue, entries is the stride each axis must have; opta is indexed from the
    // fastest axis, hence 2 − axis. With 33 points per axis the strides are 3, 99 and 3267, and
    // the total is 107811 values. An axis needs two points to have a cell, and the limit of 256
    // keeps the products and offsets below within 32 bits.
    for (int axis = 2; axis >= 0; --axis) {
        const auto samples = params.nSamples[axis];
        if (samples < 2 || samples > 256 || params.Domain[axis] != samples - 1 || params.opta[2 - axis] != entries) {
            return std::nullopt;
        }
        entries *= samples;
    }
    // The copy below takes this many values, so the table must hold exactly that number.
    if (table->nEntries != entries) {
        return std::nullopt;
    }

    ProfileLattice lattice;
    lattice.m_points.assign(table->Tab.T, table->Tab.T + entries);
    // The blue of the last point sits at entries − 1, and a 32-bit read there also takes in the
    // value after it.
    lattice.m_points.resize(entries + 2, 0); // the eight-pixel path reads values two at a time
    for (int axis = 0; axis < 3; ++axis) {
        const cmsToneCurve* curve = curves ? curves->TheCurves[axis] : nullptr;
        if (curves && !curve) {
            return std::nullopt;
        }
        const std::uint32_t domain = params.Domain[axis];
        const std::uint32_t stride = params.opta[2 - axis];
        lattice.m_stride[axis] = stride;
        for (std::uint32_t level = 0; level < 256; ++level) {
            // The level as 16 bits through its curve, then as 16.16 fixed point along the
            // axis, where 0xFFFF maps onto the last point exactly.
            const auto wide = static_cast<cmsUInt16Number>(level * 257);
            // With 33 points the domain is 32. Without a curve, level 128 becomes 32896, scales to
            // 1052672 and is corrected by 16 to 1052688, which is point 16 and fraction 4112.
            // Level 255 gives 2097152, which is point 32 and fraction 0.
            const std::uint32_t value = curve ? cmsEvalToneCurve16(curve, wide) : wide;
            // At most 65535 · 255, which fits a signed 32-bit integer.
            const auto scaled = static_cast<std::int32_t>(value * domain);
            const std::int32_t fixed = scaled + (scaled + 0x7FFF) / 0xFFFF;
            const auto point = static_cast<std::uint32_t>(fixed >> 16);
            const auto fraction = static_cast<std::uint32_t>(fixed & 0xFFFF);
            // A fraction on the last point would make the transforms step to a neighbour outside
            // the table.
            if (point > domain || (point == domain && fraction != 0)) {
                return std::nullopt;
            }
            // The stride is multiplied in here, so a cell's corner is the sum of three lookups.
            lattice.m_offset[axis][level] = point * stride;
            lattice.m_fraction[axis][level] = fraction;
        }
    }
    return lattice;
}

namespace {

// The 16-bit answer as 8 bits, rounded as Little CMS rounds it.
inline std::uint8_t latticeEightBits(std::uint32_t value) {
    // The largest input, 65535, gives 4286578943 before the shift, which still fits 32 unsigned
    // bits, and comes out as 255; 32896 comes out as 128.
    return static_cast<std::uint8_t>((value * 65281u + 8388608u) >> 24);
}

// One channel at v0 + ((rest + (rest >> 16)) >> 16), the shifts arithmetic, the sums
// modulo 2^32 and the answer modulo 2^16.
inline std::uint32_t latticeChannel(std::uint32_t v0, std::uint32_t rest) {
    // The signed shifts matter where a channel falls. With v0 = 100, the other corners 0 and a
    // first fraction of 32768, rest is −3244031; both shifts give −50 and the answer is 50.
    const std::uint32_t spread = rest + static_cast<std::uint32_t>(static_cast<std::int32_t>(rest) >> 16);
    return (v0 + static_cast<std::uint32_t>(static_cast<std::int32_t>(spread) >> 16)) & 0xFFFF;
}

} // namespace

// With the cell's corner v0, the far corner v3 and the two corners between them on the
// path that crosses the axes in order of falling fraction (f1 ≥ f2 ≥ f3):
//   rest  = (v1 − v0)·f1 + (v2 − v1)·f2 + (v3 − v2)·f3 + 0x8001
//   out16 = v0 + (rest + rest / 2^16) / 2^16,   out8 = (out16 · 65281 + 2^23) / 2^24
// The axis crossed first and the one crossed last are the same only when all three
// fractions are equal, where every path gives the same sum.
void ProfileLattice::transformBGRAOneByOne(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const {
    const std::uint16_t* points = m_points.data();
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
        // The bytes are stored blue, green, red, while the tables are indexed red, green, blue.
        // All three are read before the pixel is written, which lets the row be transformed in
        // place.
        const std::uint32_t level[3] = {from[2], from[1], from[0]};
        std::uint32_t fraction[3], step[3];
        std::size_t base = 0;
        for (int axis = 0; axis < 3; ++axis) {
            fraction[axis] = m_fraction[axis][level[axis]];
            // An axis with fraction 0 gets no step, so the corners beyond it coincide with those
            // before it. Its weight is 0, so the sum stays the same and the last point's missing
            // neighbour is not read.
            step[axis] = fraction[axis] == 0 ? 0 : m_stride[axis];
            base += m_offset[axis][level[axis]];
        }
        const std::uint32_t fr = fraction[0], fg = fraction[1], fb = fraction[2];
        // Ties go to red, then green. For fractions of 20000 red, 50000 green and 10000 blue,
        // green is crossed first and blue last, and the weights are 50000, 20000 and 10000.
        const bool redFirst = fr >= fg && fr >= fb;
        const bool greenFirst = !redFirst && fg >= fb;
        const std::uint32_t firstStep = redFirst ? step[0] : greenFirst ? step[1] : step[2];
        const bool redLast = fr <= fg && fr <= fb;
        const bool greenLast = !redLast && fg <= fb;
        const std::uint32_t lastStep = redLast ? step[0] : greenLast ? step[1] : step[2];
        const std::uint32_t most = std::max(fr, std::max(fg, fb));
        const std::uint32_t least = std::min(fr, std::min(fg, fb));
        const std::uint32_t middle = fr + fg + fb - most - least;

        const std::uint16_t* v0 = points + base;
        // The far corner is one step along every axis. Going back from it by the last step gives
        // v2, so the axis crossed second never has to be named.
        const std::uint16_t* v3 = v0 + step[0] + step[1] + step[2];
        const std::uint16_t* v1 = v0 + firstStep;
        const std::uint16_t* v2 = v3 - lastStep;
        std::uint8_t out[3];
        for (int c = 0; c < 3; ++c) {
            // Unsigned on purpose: differences can be negative and products can pass 2^31, and
            // unsigned arithmetic wraps where signed overflow would be undefined.
            const std::uint32_t rest = (std::uint32_t(v1[c]) - v0[c]) * most + (std::uint32_t(v2[c]) - v1[c]) * middle +
                                       (std::uint32_t(v3[c]) - v2[c]) * least + 0x8001u;
            out[c] = latticeEightBits(latticeChannel(v0[c], rest));
        }
        to[0] = out[2];
        to[1] = out[1];
        to[2] = out[0];
    }
}

#if defined(__x86_64__)
// Eight pixels at a time: the same integers, with gathers for the table reads.
[[gnu::target("avx2")]] void ProfileLattice::transformBGRAEight(const std::uint8_t* from, std::uint8_t* to,
                                                                std::size_t count) const {
    // Gathers take int pointers. The scale of 2 in the reads below makes their indices count
    // 16-bit values, as the offsets do.
    const auto* points = reinterpret_cast<const int*>(m_points.data());
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i valueMask = _mm256_set1_epi32(0xFFFF);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi32(0x8001);
    const __m256i roundScale = _mm256_set1_epi32(65281);
    const __m256i roundBias = _mm256_set1_epi32(8388608);
    __m256i strides[3];
    for (int axis = 0; axis < 3; ++axis) {
        strides[axis] = _mm256_set1_epi32(static_cast<int>(m_stride[axis]));
    }
    // Pixels after the last whole eight are left untouched; the caller handles them. Loads and
    // stores are unaligned, so rows may start anywhere.
    for (std::size_t i = 0; i + 8 <= count; i += 8, from += 32, to += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        // Read as a little-endian 32-bit number, a pixel has blue in its low byte and red in bits
        // 16 to 23.
        const __m256i level[3] = {_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byteMask),
                                  _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byteMask),
                                  _mm256_and_si256(pixels, byteMask)};
        __m256i fraction[3], step[3];
        __m256i base = zero;
        for (int axis = 0; axis < 3; ++axis) {
            const auto* offsets = reinterpret_cast<const int*>(m_offset[axis].data());
            const auto* fractions = reinterpret_cast<const int*>(m_fraction[axis].data());
            fraction[axis] = _mm256_i32gather_epi32(fractions, level[axis], 4);
            // Clears the step where the fraction is 0, with the same effect as the scalar path's
            // test.
            step[axis] = _mm256_andnot_si256(_mm256_cmpeq_epi32(fraction[axis], zero), strides[axis]);
            base = _mm256_add_epi32(base, _mm256_i32gather_epi32(offsets, level[axis], 4));
        }
        const __m256i fr = fraction[0], fg = fraction[1], fb = fraction[2];
        // Fractions are below 2^16, so signed comparisons order them.
        const __m256i redFirst = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(fg, fr), _mm256_cmpgt_epi32(fb, fr)), _mm256_set1_epi32(-1));
        // AVX2 compares integers for greater-than and equality only, so "at least as large" is
        // written as the negation of "smaller". Ties therefore fall to the same axis as in the
        // scalar path.
        const __m256i greenFirst =
            _mm256_andnot_si256(_mm256_or_si256(redFirst, _mm256_cmpgt_epi32(fb, fg)), _mm256_set1_epi32(-1));
        // The masks are all ones or all zeros across a lane, so a blend by bytes picks whole
        // steps. Red is applied last and overrides the rest.
        const __m256i firstStep =
            _mm256_blendv_epi8(_mm256_blendv_epi8(step[2], step[1], greenFirst), step[0], redFirst);
        const __m256i redLast = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(fr, fg), _mm256_cmpgt_epi32(fr, fb)), _mm256_set1_epi32(-1));
        const __m256i greenLast =
            _mm256_andnot_si256(_mm256_or_si256(redLast, _mm256_cmpgt_epi32(fg, fb)), _mm256_set1_epi32(-1));
        const __m256i lastStep = _mm256_blendv_epi8(_mm256_blendv_epi8(step[2], step[1], greenLast), step[0], redLast);
        const __m256i most = _mm256_max_epi32(fr, _mm256_max_epi32(fg, fb));
        const __m256i least = _mm256_min_epi32(fr, _mm256_min_epi32(fg, fb));
        const __m256i middle =
            _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(fr, _mm256_add_epi32(fg, fb)), most), least);

        const __m256i v0 = base;
        const __m256i v3 = _mm256_add_epi32(v0, _mm256_add_epi32(step[0], _mm256_add_epi32(step[1], step[2])));
        const __m256i v1 = _mm256_add_epi32(v0, firstStep);
        const __m256i v2 = _mm256_sub_epi32(v3, lastStep);
        // Each corner's red and green in one 32-bit read, its blue in the next.
        const __m256i two = _mm256_set1_epi32(2);
        const __m256i corner[4] = {v0, v1, v2, v3};
        __m256i redGreen[4], blue[4];
        for (int k = 0; k < 4; ++k) {
            // Red lands in the low half of each lane and green in the high half, which is how the
            // channel loop takes them apart.
            redGreen[k] = _mm256_i32gather_epi32(points, corner[k], 2);
            blue[k] = _mm256_and_si256(_mm256_i32gather_epi32(points, _mm256_add_epi32(corner[k], two), 2), valueMask);
        }
        // The store at the end writes all 32 bytes, so the destination's alpha is fetched first
        // and the colours are merged into it.
        __m256i result = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(to)), alphaMask);
        for (int c = 0; c < 3; ++c) {
            __m256i t[4];
            for (int k = 0; k < 4; ++k) {
                t[k] = c == 0   ? _mm256_and_si256(redGreen[k], valueMask)
                       : c == 1 ? _mm256_srli_epi32(redGreen[k], 16)
                                : blue[k];
            }
            // mullo keeps the low 32 bits of each product, which is the wrapping of the scalar
            // path's unsigned arithmetic.
            __m256i rest = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(t[1], t[0]), most),
                                            _mm256_mullo_epi32(_mm256_sub_epi32(t[2], t[1]), middle));
            rest = _mm256_add_epi32(rest, _mm256_mullo_epi32(_mm256_sub_epi32(t[3], t[2]), least));
            rest = _mm256_add_epi32(rest, bias);
            // These shifts are arithmetic because rest may be negative. The shift that makes the
            // 8-bit value is logical, because its product can pass 2^31 and must not be read as
            // negative.
            const __m256i spread = _mm256_add_epi32(rest, _mm256_srai_epi32(rest, 16));
            const __m256i value = _mm256_and_si256(_mm256_add_epi32(t[0], _mm256_srai_epi32(spread, 16)), valueMask);
            const __m256i eight =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(value, roundScale), roundBias), 24);
            // Red goes to byte 2, green to byte 1, blue to byte 0.
            result = _mm256_or_si256(result, _mm256_slli_epi32(eight, 8 * (2 - c)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), result);
    }
}
#endif

void ProfileLattice::transformBGRA(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const {
    std::size_t done = 0;
#if defined(__x86_64__)
    // The eight-pixel path executes AVX2 instructions, which a processor without them cannot run,
    // so the width is asked at run time before it is called.
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        // For 20 pixels, 16 go through the eight-pixel path and the last 4 start at byte 64.
        done = count / 8 * 8;
        transformBGRAEight(from, to, done);
    }
#endif
    // Takes the whole row when the wide path did not run, and does nothing when no pixels remain.
    transformBGRAOneByOne(from + 4 * done, to + 4 * done, count - done);
}

} // namespace qik
