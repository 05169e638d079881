#include "QuorvinImageCore/PixelModel/Prediction.hpp"

namespace qic {

namespace {

// The Paeth choice on unsigned samples without the 64-bit detour: same result as
// paethPredictor, in the width of int.
template <typename T>
inline T paeth(T a, T b, T c) {
    const int ia = a;
    const int ib = b;
    const int ic = c;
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
    return static_cast<T>((static_cast<unsigned>(left) + static_cast<unsigned>(above)) >> 1);
}

template <typename T>
inline T minus(T a, T b) {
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
        for (std::size_t x = w; x-- > 1;) {
            row[x] = minus(row[x], row[x - 1]);
        }
    }
}

template <typename T>
void subInverse(T* p, std::size_t w, std::size_t h) {
    for (std::size_t y = 0; y < h; ++y) {
        T* row = p + y * w;
        T left = w > 0 ? row[0] : T{};
        for (std::size_t x = 1; x < w; ++x) {
            left = plus(row[x], left);
            row[x] = left;
        }
    }
}

template <typename T>
void upForward(T* p, std::size_t w, std::size_t h) {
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
    if (w == 0) {
        return;
    }
    for (std::size_t y = h; y-- > 1;) {
        T* row = p + y * w;
        const T* above = row - w;
        for (std::size_t x = w; x-- > 1;) {
            row[x] = minus(row[x], mean(row[x - 1], above[x]));
        }
        row[0] = minus(row[0], static_cast<T>(above[0] >> 1));
    }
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
        for (std::size_t x = 1; x < w; ++x) {
            row[x] = plus(row[x], paeth(row[x - 1], above[x], above[x - 1]));
        }
    }
}

} // namespace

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

template void applyFilter(PredictionType, std::span<std::uint8_t>, std::size_t, std::size_t);
template void applyFilter(PredictionType, std::span<std::uint16_t>, std::size_t, std::size_t);
template void removeFilter(PredictionType, std::span<std::uint8_t>, std::size_t, std::size_t);
template void removeFilter(PredictionType, std::span<std::uint16_t>, std::size_t, std::size_t);

} // namespace qic
