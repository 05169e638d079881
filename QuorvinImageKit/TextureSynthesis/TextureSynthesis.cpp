#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <span>
#include <vector>

namespace qik {

namespace {

struct Raster {
    std::int64_t width = 0, height = 0;
    std::vector<float> data; // rows bottom-up
    [[nodiscard]] const float* at(std::int64_t x, std::int64_t y) const { return data.data() + 4 * (y * width + x); }
    [[nodiscard]] float* at(std::int64_t x, std::int64_t y) { return data.data() + 4 * (y * width + x); }
};

Raster render(const ci::Image& image, const cg::Rect& rect) {
    Raster r;
    r.width = static_cast<std::int64_t>(rect.width());
    r.height = static_cast<std::int64_t>(rect.height());
    try {
        r.data.assign(static_cast<std::size_t>(r.width * r.height * 4), 0.0f);
    } catch (const std::bad_alloc&) {
        throw ImageKitError::makeError(ImageKitErrorKind::outOfMemory);
    }
    std::vector<float> top(r.data.size());
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders on workers may outlive exit
    const std::size_t rowBytes = static_cast<std::size_t>(r.width) * 16;
    context.render(image, rect,
                   ci::RenderDestination::memory(top.data(), r.width, r.height, rowBytes, ci::Format::RGBAf));
    for (std::int64_t y = 0; y < r.height; ++y) {
        std::copy_n(top.data() + (r.height - 1 - y) * r.width * 4, r.width * 4, r.data.data() + y * r.width * 4);
    }
    return r;
}

// A small fixed-seed generator: the result must not depend on the run.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

constexpr std::int64_t kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

void report(qtk::ProgressIndicator* indicator, double fraction) {
    if (!indicator) {
        return;
    }
    dispatch::mainQueue()->async([indicator, fraction] {
        indicator->setDoubleValue(indicator->minValue() + fraction * (indicator->maxValue() - indicator->minValue()));
    });
}

} // namespace

TextureSynthesisError::TextureSynthesisError(Kind kind)
    : std::runtime_error(kind == Kind::nothingToFill ? "Texture synthesis: nothing to fill"
                                                     : "Texture synthesis: no source pixels"),
      m_kind(kind) {}

TextureSynthesis::TextureSynthesis(const qic::IntegralRect& extent)
    : m_extent(extent), m_queue(dispatch::makeSerialQueue("com.quorvin-it.QuorvinImageKit.TextureSynthesis")) {}

qic::Image TextureSynthesis::createTexture(const qic::Image& source, const cg::Rect& sourceExtent,
                                           const std::optional<qic::Image>& sourceMask, const qic::Image& destination,
                                           const std::optional<qic::Image>& destinationMask, int,
                                           qtk::ProgressIndicator* progressIndicator) {
    const cg::Rect out = m_extent.cgRect();
    const auto refused = [] { return ImageKitError::makeError(ImageKitErrorKind::unknownError); };
    if (out.isEmpty() || out.isInfinite() || sourceExtent.isEmpty() || sourceExtent.isInfinite()) {
        throw refused();
    }
    if ((sourceMask && sourceMask->intent() != qic::Image::Intent::mask) ||
        (destinationMask && destinationMask->intent() != qic::Image::Intent::mask)) {
        throw refused();
    }
    std::optional<qic::Image> result;
    std::exception_ptr failure;
    m_queue->sync([&] {
        try {
            const auto w = m_extent.width(), h = m_extent.height();
            // The source is read over the output area, limited to its own extent.
            const ci::Image src = source.ciImage().cropped(sourceExtent.integral());
            const Raster s = render(src, out);
            const Raster sm = render(sourceMask ? sourceMask->ciImage() : ci::Image::white(), out);
            Raster d = render(destination.ciImage(), out);
            const Raster dm = render(destinationMask ? destinationMask->ciImage() : ci::Image::white(), out);

            std::vector<std::int64_t> candidates;
            std::vector<std::uint8_t> state(static_cast<std::size_t>(w * h), 0); // 0 empty, 1 known, 2 to fill
            std::int64_t toFill = 0;
            for (std::int64_t y = 0; y < h; ++y) {
                for (std::int64_t x = 0; x < w; ++x) {
                    const std::int64_t i = y * w + x;
                    if (sm.at(x, y)[0] >= 0.5f && s.at(x, y)[3] > 0) {
                        candidates.push_back(i);
                    }
                    if (dm.at(x, y)[0] >= 0.5f) {
                        state[static_cast<std::size_t>(i)] = 2;
                        ++toFill;
                    } else if (d.at(x, y)[3] > 0) {
                        state[static_cast<std::size_t>(i)] = 1;
                    }
                }
            }
            if (toFill == 0) {
                throw TextureSynthesisError(TextureSynthesisError::Kind::nothingToFill);
            }
            if (candidates.empty()) {
                throw TextureSynthesisError(TextureSynthesisError::Kind::noSourcePixels);
            }
            // Fill order: outward from what is known, ring by ring; unreachable pixels last.
            std::vector<std::int64_t> order;
            order.reserve(static_cast<std::size_t>(toFill));
            std::vector<std::uint8_t> queued(state.size(), 0);
            std::deque<std::int64_t> frontier;
            for (std::int64_t i = 0; i < w * h; ++i) {
                if (state[static_cast<std::size_t>(i)] == 1) {
                    frontier.push_back(i);
                    queued[static_cast<std::size_t>(i)] = 1;
                }
            }
            while (!frontier.empty()) {
                const std::int64_t i = frontier.front();
                frontier.pop_front();
                const std::int64_t x = i % w, y = i / w;
                for (const auto& o : kOffsets) {
                    const std::int64_t nx = x + o[0], ny = y + o[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                        continue;
                    }
                    const std::int64_t n = ny * w + nx;
                    if (state[static_cast<std::size_t>(n)] == 2 && !queued[static_cast<std::size_t>(n)]) {
                        queued[static_cast<std::size_t>(n)] = 1;
                        order.push_back(n);
                        frontier.push_back(n);
                    }
                }
            }
            for (std::int64_t i = 0; i < w * h; ++i) {
                if (state[static_cast<std::size_t>(i)] == 2 && !queued[static_cast<std::size_t>(i)]) {
                    order.push_back(i);
                }
            }

            Random random;
            const auto searches = std::max<std::int64_t>(1, randomSearchesCount);
            const auto neighbours = std::clamp<std::int64_t>(maxPatchNeighbors, 0, 8);
            const std::size_t step = std::max<std::size_t>(1, order.size() / 20);
            for (std::size_t k = 0; k < order.size(); ++k) {
                const std::int64_t i = order[k];
                const std::int64_t x = i % w, y = i / w;
                std::int64_t known[8][2];
                std::int64_t count = 0;
                for (const auto& o : kOffsets) {
                    if (count == neighbours) {
                        break;
                    }
                    const std::int64_t nx = x + o[0], ny = y + o[1];
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && state[static_cast<std::size_t>(ny * w + nx)] == 1) {
                        known[count][0] = o[0];
                        known[count][1] = o[1];
                        ++count;
                    }
                }
                std::int64_t best = candidates.front();
                float bestCost = std::numeric_limits<float>::infinity();
                for (std::int64_t t = 0; t < searches; ++t) {
                    const std::int64_t q = candidates[random.next() % candidates.size()];
                    const std::int64_t qx = q % w, qy = q / w;
                    float cost = 0;
                    for (std::int64_t n = 0; n < count && cost < bestCost; ++n) {
                        const std::int64_t sx = qx + known[n][0], sy = qy + known[n][1];
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h || s.at(sx, sy)[3] <= 0) {
                            cost += 3; // the patch runs off the source: a poor match
                            continue;
                        }
                        const float* a = s.at(sx, sy);
                        const float* b = d.at(x + known[n][0], y + known[n][1]);
                        for (int c = 0; c < 3; ++c) {
                            cost += (a[c] - b[c]) * (a[c] - b[c]);
                        }
                    }
                    if (cost < bestCost) {
                        bestCost = cost;
                        best = q;
                    }
                }
                const float* chosen = s.at(best % w, best / w);
                float* target = d.at(x, y);
                std::copy_n(chosen, 3, target);
                state[static_cast<std::size_t>(i)] = 1;
                if ((k + 1) % step == 0) {
                    report(progressIndicator, static_cast<double>(k + 1) / static_cast<double>(order.size()));
                }
            }
            // Opaque where there is a colour, transparent elsewhere.
            std::vector<float> top(static_cast<std::size_t>(w * h * 4), 0.0f);
            for (std::int64_t y = 0; y < h; ++y) {
                for (std::int64_t x = 0; x < w; ++x) {
                    if (state[static_cast<std::size_t>(y * w + x)] != 1) {
                        continue;
                    }
                    float* o = top.data() + ((h - 1 - y) * w + x) * 4;
                    std::copy_n(d.at(x, y), 3, o);
                    o[3] = 1;
                }
            }
            const ci::Image bitmap = ci::Image::fromBitmap(std::as_bytes(std::span(top)),
                                                           static_cast<std::size_t>(w) * 16, w, h, ci::Format::RGBAf);
            result = qic::Image::image(bitmap.offset(out.minX(), out.minY()));
            report(progressIndicator, 1);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
    return *result;
}

} // namespace qik
