/*
 * Filters planes of 8-bit or 16-bit samples in place and undoes that, and moves 16-bit channels
 * between interleaved pixel rows and stored Sub-filtered rows. applyFilter and removeFilter turn
 * away empty planes and then pick one helper per prediction; the helpers share the wrapping plus
 * and minus, so each inverse cancels its forward filter exactly. The two row functions join Sub
 * filtering, byte order and interleaving in a single pass. On x86-64 they take eight pixels a step
 * and hand the running left neighbours to a scalar loop, which finishes the row and does all of it
 * elsewhere.
 */
#include "QuorvinImageCore/PixelModel/Prediction.hpp"

#include "QuorvinToolKit/Numeric/BigEndian.hpp"

#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace qic {

namespace {

// The Paeth choice on unsigned samples without the 64-bit detour: same result as
// paethPredictor, in the width of int.
template <typename T>
inline T paeth(T a, T b, T c) {
    const int ia = a;
    const int ib = b;
    const int ic = c;
    // p − a is b − c and p − b is a − c, so p itself is not needed. With a = 10, b = 20, c = 12
    // the distances are 8, 2 and 6, and b is chosen. The order of the two tests below settles
    // ties, and both directions must settle them alike or the plane is not restored.
    const int pa = ib > ic ? ib - ic : ic - ib;                            // |p − a|
    const int pb = ia > ic ? ia - ic : ic - ia;                            // |p − b|
    const int pc = ia + ib > 2 * ic ? ia + ib - 2 * ic : 2 * ic - ia - ib; // |p − c|
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

template <typename T>
inline T mean(T left, T above) {
    // The sum is taken in unsigned so that its carry survives the halving: 255 and 254 give 509 >>
    // 1 = 254, where an 8-bit sum would wrap to 253 and give 126.
    return static_cast<T>((static_cast<unsigned>(left) + static_cast<unsigned>(above)) >> 1);
}

template <typename T>
inline T minus(T a, T b) {
    // The operands promote to int, and the cast brings the difference back modulo 2^bits: for 8
    // bits 3 − 5 is stored as 254, and plus(254, 5) = 259 returns to 3.
    return static_cast<T>(a - b);
}
template <typename T>
inline T plus(T a, T b) {
    return static_cast<T>(a + b);
}

template <typename T>
void subForward(T* p, std::size_t w, std::size_t h) {
    for (std::size_t y = 0; y < h; ++y) {
        T* row = p + y * w;
        // Counts x from w − 1 down to 1 and does not run for a width of 0 or 1. The row 5, 7, 4
        // becomes 5, 2, 253 in 8 bits; walking forward would subtract the already filtered 2 from
        // 4.
        for (std::size_t x = w; x-- > 1;) {
            row[x] = minus(row[x], row[x - 1]);
        }
    }
}

// Sixteen bytes of samples in lanes, for the running sums of Sub: each lane gets the wrapping
// sum of itself and every lane below it, in log2(lanes) shifted adds.
typedef std::uint16_t PredictionWords __attribute__((vector_size(16)));
typedef std::uint8_t PredictionBytes __attribute__((vector_size(16)));

// The shuffles move v up by one, two and four lanes; indices below 8 pick zeros from z, so nothing
// wraps round. Lanes 1, 2, 3, 4 become 1, 3, 5, 7 after the first add and 1, 3, 6, 10 after the
// second.
inline PredictionWords runningSums(PredictionWords v) {
    const PredictionWords z{};
    v += __builtin_shufflevector(z, v, 0, 8, 9, 10, 11, 12, 13, 14);
    v += __builtin_shufflevector(z, v, 0, 1, 8, 9, 10, 11, 12, 13);
    v += __builtin_shufflevector(z, v, 0, 1, 2, 3, 8, 9, 10, 11);
    return v;
}
// Sixteen lanes need a fourth add, by eight lanes; here indices from 16 up pick from v.
inline PredictionBytes runningSums(PredictionBytes v) {
    const PredictionBytes z{};
    v += __builtin_shufflevector(z, v, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
    v += __builtin_shufflevector(z, v, 0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29);
    v += __builtin_shufflevector(z, v, 0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27);
    v += __builtin_shufflevector(z, v, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    return v;
}

// Each sample becomes the wrapping sum of itself and every sample to its left: a vector's
// running sums plus the last sum before it, the same values as one sample at a time, where
// that loop waits on each addition before the next.
template <typename T>
void subInverse(T* p, std::size_t w, std::size_t h) {
    using V = std::conditional_t<sizeof(T) == 1, PredictionBytes, PredictionWords>;
    constexpr std::size_t lanes = sizeof(V) / sizeof(T);
    for (std::size_t y = 0; y < h; ++y) {
        T* row = p + y * w;
        T left{};
        std::size_t x = 0;
        for (; x + lanes <= w; x += lanes) {
            V v;
            // memcpy rather than a vector pointer, because a row may start at an address that is
            // not aligned to 16 bytes.
            std::memcpy(&v, row + x, sizeof v);
            // The scalar is added to every lane, which carries the sum of the earlier vectors into
            // this one.
            v = runningSums(v) + left;
            std::memcpy(row + x, &v, sizeof v);
            // The top lane is now the restored sample at x + lanes − 1, the left neighbour of the
            // next vector or of the scalar tail.
            left = v[lanes - 1];
        }
        for (; x < w; ++x) {
            left = plus(row[x], left);
            row[x] = left;
        }
    }
}

template <typename T>
void upForward(T* p, std::size_t w, std::size_t h) {
    // Rows go from the bottom up to row 1, so the row above is still unfiltered when it is read.
    // The order of x does not matter here.
    for (std::size_t y = h; y-- > 1;) {
        T* row = p + y * w;
        const T* above = row - w;
        for (std::size_t x = 0; x < w; ++x) {
            row[x] = minus(row[x], above[x]);
        }
    }
}

template <typename T>
void upInverse(T* p, std::size_t w, std::size_t h) {
    for (std::size_t y = 1; y < h; ++y) {
        T* row = p + y * w;
        const T* above = row - w;
        for (std::size_t x = 0; x < w; ++x) {
            row[x] = plus(row[x], above[x]);
        }
    }
}

template <typename T>
void averageForward(T* p, std::size_t w, std::size_t h) {
    // Column 0 is handled outside the x loop, so a width of 0 has to leave before row[0] is
    // touched.
    if (w == 0) {
        return;
    }
    for (std::size_t y = h; y-- > 1;) {
        T* row = p + y * w;
        const T* above = row - w;
        for (std::size_t x = w; x-- > 1;) {
            row[x] = minus(row[x], mean(row[x - 1], above[x]));
        }
        // Comes after the x loop, since x = 1 still reads row[0] unfiltered. The missing left
        // neighbour counts as 0, which leaves half of the sample above.
        row[0] = minus(row[0], static_cast<T>(above[0] >> 1));
    }
    // The top row goes last because row 1 reads it as its neighbour. Nothing lies above it, so
    // half of the left sample is the whole prediction, and p[0] stays as it is.
    if (h > 0) {
        for (std::size_t x = w; x-- > 1;) {
            p[x] = minus(p[x], static_cast<T>(p[x - 1] >> 1));
        }
    }
}

template <typename T>
void averageInverse(T* p, std::size_t w, std::size_t h) {
    if (w == 0 || h == 0) {
        return;
    }
    // The top row must be restored before row 1 reads it; p[0] was stored unchanged and starts the
    // chain.
    for (std::size_t x = 1; x < w; ++x) {
        p[x] = plus(p[x], static_cast<T>(p[x - 1] >> 1));
    }
    for (std::size_t y = 1; y < h; ++y) {
        T* row = p + y * w;
        const T* above = row - w;
        row[0] = plus(row[0], static_cast<T>(above[0] >> 1));
        for (std::size_t x = 1; x < w; ++x) {
            row[x] = plus(row[x], mean(row[x - 1], above[x]));
        }
    }
}

template <typename T>
void paethForward(T* p, std::size_t w, std::size_t h) {
    for (std::size_t y = h; y-- > 1;) {
        T* row = p + y * w;
        const T* above = row - w;
        // Column 0 and row 0 stay unfiltered, so the left, above and upper left samples exist
        // wherever the predictor is called.
        for (std::size_t x = w; x-- > 1;) {
            row[x] = minus(row[x], paeth(row[x - 1], above[x], above[x - 1]));
        }
    }
}

template <typename T>
void paethInverse(T* p, std::size_t w, std::size_t h) {
    for (std::size_t y = 1; y < h; ++y) {
        T* row = p + y * w;
        const T* above = row - w;
        // row[x − 1] was restored one step earlier and the row above in the previous pass, so the
        // predictor sees the same three values as in the forward direction.
        for (std::size_t x = 1; x < w; ++x) {
            row[x] = plus(row[x], paeth(row[x - 1], above[x], above[x - 1]));
        }
    }
}

} // namespace

// `plane` must hold at least width × height samples; its own size is not consulted.
template <PredictionSampleType T>
void applyFilter(PredictionType prediction, std::span<T> plane, std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) {
        return; // an empty plane may still claim a huge side: no loop over its rows
    }
    T* p = plane.data();
    switch (prediction) {
    case PredictionType::none:
        return;
    case PredictionType::sub:
        subForward(p, width, height);
        return;
    case PredictionType::up:
        upForward(p, width, height);
        return;
    case PredictionType::average:
        averageForward(p, width, height);
        return;
    case PredictionType::paeth:
        paethForward(p, width, height);
        return;
    }
}

template <PredictionSampleType T>
void removeFilter(PredictionType prediction, std::span<T> plane, std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) {
        return; // an empty plane may still claim a huge side: no loop over its rows
    }
    T* p = plane.data();
    switch (prediction) {
    case PredictionType::none:
        return;
    case PredictionType::sub:
        subInverse(p, width, height);
        return;
    case PredictionType::up:
        upInverse(p, width, height);
        return;
    case PredictionType::average:
        averageInverse(p, width, height);
        return;
    case PredictionType::paeth:
        paethInverse(p, width, height);
        return;
    }
}

// The template bodies are visible in this source alone, and the header declares these four
// instantiations extern. A further sample type needs its lines in both places as well as in the
// concept.
template void applyFilter(PredictionType, std::span<std::uint8_t>, std::size_t, std::size_t);
template void applyFilter(PredictionType, std::span<std::uint16_t>, std::size_t, std::size_t);
template void removeFilter(PredictionType, std::span<std::uint8_t>, std::size_t, std::size_t);
template void removeFilter(PredictionType, std::span<std::uint16_t>, std::size_t, std::size_t);

void splitSubFilteredBigEndian(const std::uint16_t* pixels, std::size_t width, const std::array<int, 4>& components,
                               const std::array<std::uint16_t*, 4>& out) {
    std::size_t x = 0;
#if defined(__x86_64__)
    // Eight pixels a step: the four components gathered into a register each, every lane less
    // its left neighbour (the last lane of the step before carries over), bytes swapped.
    __m128i previous[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (; x + 8 <= width; x += 8) {
        const auto* in = reinterpret_cast<const __m128i*>(pixels + x * 4);
        const __m128i p01 = _mm_loadu_si128(in);
        const __m128i p23 = _mm_loadu_si128(in + 1);
        const __m128i p45 = _mm_loadu_si128(in + 2);
        const __m128i p67 = _mm_loadu_si128(in + 3);
        // A 4 × 8 transposition by interleaving. t0 holds pixels 0 and 2, t1 pixels 1 and 3, so u0
        // has component 0 of pixels 0 to 3 followed by component 1, and u1 has components 2 and 3.
        // Joining the 64-bit halves with those of pixels 4 to 7 gives one register per component.
        const __m128i t0 = _mm_unpacklo_epi16(p01, p23);
        const __m128i t1 = _mm_unpackhi_epi16(p01, p23);
        const __m128i t2 = _mm_unpacklo_epi16(p45, p67);
        const __m128i t3 = _mm_unpackhi_epi16(p45, p67);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
        const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
        const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
        const __m128i component[4] = {_mm_unpacklo_epi64(u0, u2), _mm_unpackhi_epi64(u0, u2),
                                      _mm_unpacklo_epi64(u1, u3), _mm_unpackhi_epi64(u1, u3)};
        for (int c = 0; c < 4; ++c) {
            // Entries of `components` index this array and must lie in 0 to 3; a repeated entry
            // writes the same component to two planes.
            const __m128i v = component[components[static_cast<std::size_t>(c)]];
            __m128i& left = previous[c];
            const __m128i d = _mm_sub_epi16(v, _mm_or_si128(_mm_slli_si128(v, 2), _mm_srli_si128(left, 14)));
            // Keeps the unfiltered samples, not the differences, for lane 0 of the next step.
            left = v;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[static_cast<std::size_t>(c)] + x),
                             _mm_or_si128(_mm_slli_epi16(d, 8), _mm_srli_epi16(d, 8)));
        }
    }
#endif
    for (int c = 0; c < 4; ++c) {
        const std::uint16_t* from = pixels + components[static_cast<std::size_t>(c)];
        std::uint16_t* to = out[static_cast<std::size_t>(c)];
        // Picks up where the vector loop stopped. For a width of 10 that is x = 8 with pixel 7 as
        // the left neighbour; at the start of a row the neighbour is 0.
        std::uint16_t left = x == 0 ? 0 : from[(x - 1) * 4];
        for (std::size_t i = x; i < width; ++i) {
            const std::uint16_t v = from[i * 4];
            to[i] = qtk::toBigEndian(static_cast<std::uint16_t>(v - left));
            left = v;
        }
    }
}

bool laySubFilteredPairBigEndian(const std::uint16_t* a, const std::uint16_t* b, std::size_t width, int first,
                                 bool expand, std::uint16_t* pixels) {
    bool valid = true;
    std::uint16_t leftA = 0, leftB = 0;
    std::size_t x = 0;
#if defined(__x86_64__)
    // Eight samples of each plane a step: bytes swapped, running sums plus the last sum before
    // (kept in every lane), the two planes' samples interleaved into 32-bit pairs and laid over
    // one half of each pixel, the other half kept.
    const auto restore = [](__m128i v, __m128i& last) {
        // The swap must come before the additions, as carries between the two bytes of a sample
        // need host order.
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi16(v, last);
        // Copies lane 7 first over the upper four lanes and then over the whole register, ready to
        // be added to the next eight.
        last = _mm_shuffle_epi32(_mm_shufflehi_epi16(v, 0xFF), 0xFF);
        return v;
    };
    __m128i lastA = _mm_setzero_si128(), lastB = _mm_setzero_si128(), beyond = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(static_cast<short>(32768)), one = _mm_set1_epi16(1);
    const auto expanded = [&](__m128i v) {
        // The saturating subtraction gives 0 up to 32768 and 1 for 32769; the OR gathers this over
        // both planes and all steps.
        beyond = _mm_or_si128(beyond, _mm_subs_epu16(v, half)); // non-zero above 32768
        // 2v − 1 in wrapping 16-bit lanes: 32768 doubles to 0 and less 1 gives 65535, as it
        // should. Zero would also give 65535, so the mask puts it back to 0.
        return _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_setzero_si128()), _mm_sub_epi16(_mm_add_epi16(v, v), one));
    };
    for (; x + 8 <= width; x += 8) {
        __m128i va = restore(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)), lastA);
        __m128i vb = restore(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)), lastB);
        if (expand) {
            va = expanded(va);
            vb = expanded(vb);
        }
        const __m128i pairs[2] = {_mm_unpacklo_epi16(va, vb), _mm_unpackhi_epi16(va, vb)};
        auto* out = reinterpret_cast<__m128i*>(pixels + 4 * x);
        for (int k = 0; k < 2; ++k) {
            const __m128i held0 = _mm_loadu_si128(out + 2 * k), held1 = _mm_loadu_si128(out + 2 * k + 1);
            __m128i laid0, laid1;
            if (first == 0) {
                // Moves the held dwords 1 and 3, components 2 and 3 of the two pixels, to where
                // the interleave places them behind each new pair.
                laid0 = _mm_unpacklo_epi32(pairs[k], _mm_shuffle_epi32(held0, _MM_SHUFFLE(3, 3, 3, 1)));
                laid1 = _mm_unpackhi_epi32(pairs[k], _mm_shuffle_epi32(held1, _MM_SHUFFLE(3, 1, 0, 0)));
            } else {
                // The mirror case: held dwords 0 and 2, components 0 and 1, go in front of the new
                // pairs.
                laid0 = _mm_unpacklo_epi32(_mm_shuffle_epi32(held0, _MM_SHUFFLE(2, 2, 2, 0)), pairs[k]);
                laid1 = _mm_unpackhi_epi32(_mm_shuffle_epi32(held1, _MM_SHUFFLE(2, 0, 0, 0)), pairs[k]);
            }
            _mm_storeu_si128(out + 2 * k, laid0);
            _mm_storeu_si128(out + 2 * k + 1, laid1);
        }
    }
    leftA = static_cast<std::uint16_t>(_mm_extract_epi16(lastA, 0));
    leftB = static_cast<std::uint16_t>(_mm_extract_epi16(lastB, 0));
    // Without `expand` nothing was gathered, so this stays true.
    valid = _mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) == 0xFFFF;
#endif
    const auto sample = [&](std::uint16_t stored, std::uint16_t& left) {
        // `left` keeps the sum before expansion, since the next difference refers to that value
        // and not to the expanded one.
        left = static_cast<std::uint16_t>(qtk::fromBigEndian(stored) + left);
        if (!expand) {
            return left;
        }
        // A sample above 32768 clears the flag but does not stop the row: the wrapped value is
        // still written, so on a false result the pixels have been changed.
        valid &= left <= 32768;
        return left == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(2 * left - 1);
    };
    for (; x < width; ++x) {
        pixels[4 * x + first] = sample(a[x], leftA);
        pixels[4 * x + first + 1] = sample(b[x], leftB);
    }
    return valid;
}

} // namespace qic
