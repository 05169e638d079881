#pragma once

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/dispatch/Dispatch.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace citest {

using Px = std::array<float, 4>;

// Float pixels of a rectangle, rows from the bottom up (pixels[y][x] is image (x0 + x, y0 + y)).
struct Pixels {
    std::int64_t x0, y0, width, height;
    std::vector<float> data;
    [[nodiscard]] Px at(std::int64_t x, std::int64_t y) const {
        const std::size_t i = static_cast<std::size_t>(((y - y0) * width + (x - x0)) * 4);
        return {data[i], data[i + 1], data[i + 2], data[i + 3]};
    }
};

inline Pixels renderFloat(const ci::Context& context, const ci::Image& image, const cg::Rect& r,
                          ci::RenderStatistics* stats = nullptr) {
    const auto w = static_cast<std::int64_t>(r.width()), h = static_cast<std::int64_t>(r.height());
    std::vector<float> top(static_cast<std::size_t>(w * h * 4), -7.0f);
    context.render(image, r,
                   ci::RenderDestination::memory(top.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf),
                   {}, stats);
    Pixels p{static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()), w, h,
             std::vector<float>(top.size())};
    for (std::int64_t y = 0; y < h; ++y) {
        std::memcpy(&p.data[static_cast<std::size_t>(y * w * 4)], &top[static_cast<std::size_t>((h - 1 - y) * w * 4)],
                    static_cast<std::size_t>(w) * 16);
    }
    return p;
}

inline Px renderPixel(const ci::Image& image, double x, double y) {
    static ci::Context context;
    return renderFloat(context, image, {x, y, 1, 1}).at(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
}

// An RGBAf bitmap image from pixels given bottom-up.
inline ci::Image floatImage(std::int64_t w, std::int64_t h, const std::vector<Px>& bottomUp) {
    std::vector<float> top(static_cast<std::size_t>(w * h * 4));
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                top[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4 + c)] =
                    bottomUp[static_cast<std::size_t>(y * w + x)][static_cast<std::size_t>(c)];
            }
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(top)), static_cast<std::size_t>(w) * 16, w, h,
                                 ci::Format::RGBAf);
}

// Every worker of the queues' pool kept busy until release() or the scope's end (or, should a
// test go wrong, some seconds): jobs that wait without telling the pool, so it adds no worker
// for them, queued until one finds no worker. Work queued meanwhile waits for the release.
class BusyQueueWorkers {
public:
    BusyQueueWorkers() {
        using namespace std::chrono_literals;
        for (int k = 1;; ++k) {
            dispatch::globalQueue()->async([state = m_state] {
                ++state->started;
                (void)state->released.wait_for(20s);
            });
            const auto until = std::chrono::steady_clock::now() + 300ms;
            while (m_state->started.load() < k && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(1ms);
            }
            if (m_state->started.load() < k) {
                return; // this one waits for a worker: all of them are taken
            }
        }
    }
    ~BusyQueueWorkers() { release(); }
    BusyQueueWorkers(const BusyQueueWorkers&) = delete;
    BusyQueueWorkers& operator=(const BusyQueueWorkers&) = delete;
    void release() {
        if (!m_released) {
            m_released = true;
            m_state->release.set_value();
        }
    }

private:
    struct State {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> started{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_released = false;
};

} // namespace citest
