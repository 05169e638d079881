/*
 * Turns a colour model and bit depth known only at run time into a pixel type, then builds the
 * surface raster inside a generic lambda instantiated for that type. Requests are checked before
 * the dispatch, which relies on a supported pair. Persisted records pass through one decoding
 * routine, whether read upright or mirrored. Mirrored reads first ask a look-ahead object, if the
 * decoder's user info holds one, and decode on the calling thread when it has nothing to give.
 * Equality at the end compares rasters of the same storage kind and pixel type.
 */
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

namespace qic {

namespace {

bool isSupportedModel(cg::ColorSpaceModel model) {
    return model == cg::ColorSpaceModel::rgb || model == cg::ColorSpaceModel::monochrome;
}

bool isSupportedDepth(int bitDepth) { return bitDepth == 8 || bitDepth == 16 || bitDepth == 32; }

// The rule of the image overloads: the model is tested first.
void checkImageRequest(cg::ColorSpaceModel model, int bitDepth) {
    if (!isSupportedModel(model)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedColorModelError);
    }
    if (!isSupportedDepth(bitDepth)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedBitDepthError);
    }
}

// The rule of stored data: the depth is tested first.
void checkStoredRequest(cg::ColorSpaceModel model, int bitDepth) {
    if (!isSupportedDepth(bitDepth)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedBitDepthError);
    }
    if (!isSupportedModel(model)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnsupportedColorModelError);
    }
}

// Calls `make` with a type tag, so RGB at 16 bits runs it with PixelRGBA16. The optional is
// dereferenced unchecked, so a caller must have passed one of the two request checks first.
template <typename F>
AnyPixelBuffer makeFor(cg::ColorSpaceModel model, int bitDepth, F&& make) {
    std::optional<AnyPixelBuffer> result;
    visitPixelType(model, bitDepth, [&]<typename P>(std::type_identity<P> type) { result.emplace(make(type)); });
    return std::move(*result);
}

} // namespace

AnyPixelBuffer PixelBufferFactory::make(cg::ColorSpaceModel model, int bitDepth, const cg::Image& image,
                                        const std::optional<cg::ColorSpace>& targetColorSpace, std::string title) {
    checkImageRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        return AnyPixelBuffer(SurfacePixelBuffer<P>(image, targetColorSpace, std::move(title)));
    });
}

AnyPixelBuffer PixelBufferFactory::make(cg::ColorSpaceModel model, int bitDepth, const ci::Image& image,
                                        const cg::Rect& extent, std::string title) {
    checkImageRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        return AnyPixelBuffer(SurfacePixelBuffer<P>(image, extent, std::move(title)));
    });
}

AnyPixelBuffer PixelBufferFactory::adopting(std::shared_ptr<ci::Surface> surface, std::string title) {
    std::optional<AnyPixelBuffer> result;
    // A null surface is searched for as code 0 instead of being dereferenced. When no pixel type
    // has the code, `result` stays empty and the check after the loop throws.
    const std::uint32_t code = surface ? surface->pixelFormat() : 0;
    forEachPixelType([&]<typename P>(std::type_identity<P>) {
        if (surfacePixelFormat<P>() != code) {
            return false;
        }
        result.emplace(SurfacePixelBuffer<P>(std::move(surface), std::move(title)));
        return true;
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

AnyPixelBuffer PixelBufferFactory::make(std::vector<std::any>& channelData, bool expand16BitColorRange,
                                        const IntegralSize& size, cg::ColorSpaceModel model, int bitDepth) {
    checkStoredRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        using Channel = ChannelData<typename P::ComponentType>;
        std::vector<Channel> channels;
        channels.reserve(channelData.size());
        for (auto& element : channelData) {
            // The pointer form of any_cast gives null on a type mismatch instead of throwing, and
            // the match is exact. A mismatch at the third element throws after the first two were
            // moved out, so the caller's list can't be used again after an error.
            auto* channel = std::any_cast<Channel>(&element);
            if (channel == nullptr) {
                throw ImageCoreError(ImageCoreErrorCode::parameterError);
            }
            channels.push_back(std::move(*channel));
        }
        return AnyPixelBuffer(SurfacePixelBuffer<P>(size, channels, expand16BitColorRange, std::string()));
    });
}

namespace {

AnyPixelBuffer decodedPixelBuffer(const fnd::Decoder& decoder, bool mirrored) {
    const auto container = decoder.container();
    const auto size = container.decode<IntegralSize>(kPixelBufferSizeKey);
    const auto model = container.decode<cg::ColorSpaceModel>(kPixelBufferModelKey);
    const auto bitDepth = container.decode<int>(kPixelBufferBitDepthKey);
    const auto premultiplied = container.decodeIfPresent<bool>(kPixelBufferIsPremultipliedKey);
    // A record without the flag is accepted, because an empty optional doesn't equal false. Grey
    // records pass whatever the flag says. This test comes before the depth check, so a colour
    // record failing both reports the premultiplication error.
    if (premultiplied == false && model != cg::ColorSpaceModel::monochrome) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadUnpremultipliedImageDataUnsupported);
    }
    checkStoredRequest(model, bitDepth);
    return makeFor(model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        using Raster = SurfacePixelBuffer<P>;
        // Read last and inside the dispatch, since the component type of the channels is known
        // only once the depth has chosen P.
        auto channels = container.decode<std::vector<ChannelData<typename P::ComponentType>>>(kPixelBufferChannelsKey);
        return AnyPixelBuffer(Raster(size, channels, false, std::string(),
                                     mirrored ? Raster::StoredRows::bottomFirst : Raster::StoredRows::topFirst));
    });
}

AnyPixelBuffer mirroredPixelBuffer(const fnd::Decoder& decoder) {
    if (const auto ahead = fnd::userInfoObject<MirroredPixelBuffersDecodedAhead>(
            decoder.userInfo(), MirroredPixelBuffersDecodedAhead::userInfoKey)) {
        // An empty result means the record isn't among the next few or failed on its worker. Both
        // fall through to decoding here, where an error is thrown to the reader.
        if (auto buffer = ahead->take(decoder.storedValue())) {
            return std::move(*buffer);
        }
    }
    return decodedPixelBuffer(decoder, true);
}

// Below this a record decodes in a few milliseconds, and handing it to a worker and waiting
// for it costs more than it overlaps.
constexpr std::int64_t kLeastPixelsDecodedAhead = std::int64_t{512} * 512;

bool isWorthDecodingAhead(const fnd::plist::Value& record) {
    const auto* dictionary = record.getIf<fnd::plist::Dictionary>();
    const fnd::plist::Value* stored = dictionary ? dictionary->find(kPixelBufferSizeKey) : nullptr;
    if (stored == nullptr) {
        return false;
    }
    try {
        const auto size = fnd::PropertyListDecoder{}.decodeValue<IntegralSize>(*stored);
        // Compares width with the rounded-up quotient, as the product of a damaged record's sides
        // could overflow. For height 1000 the limit is (262144 + 999) / 1000 = 263: 263 × 1000
        // reaches 262144 and 262 × 1000 doesn't. The tests for positive sides must stay first, as
        // they guard the division.
        return size.width > 0 && size.height > 0 &&
               size.width >= (kLeastPixelsDecodedAhead + size.height - 1) / size.height;
    } catch (...) {
        // The reader meets the damage in order.
        return false;
    }
}

} // namespace

PixelBufferDecoder::PixelBufferDecoder(const fnd::Decoder& decoder)
    : m_pixelBuffer(decodedPixelBuffer(decoder, false)) {}

MirroredPixelBufferDecoder::MirroredPixelBufferDecoder(const fnd::Decoder& decoder)
    : m_pixelBuffer(mirroredPixelBuffer(decoder)) {}

// One record and its decoding task. The task writes `buffer` without a lock, so other code may
// touch it only after `work.wait()`. Slots are held by pointer because a task_group can't be moved
// and the task keeps a reference to its slot.
struct MirroredPixelBuffersDecodedAhead::Slot {
    const fnd::plist::Value* record = nullptr;
    std::optional<AnyPixelBuffer> buffer;
    tbb::task_group work;
};

MirroredPixelBuffersDecodedAhead::MirroredPixelBuffersDecodedAhead(std::span<const fnd::plist::Value* const> records) {
    // A record keeps about two workers busy while its streams inflate and every worker while
    // its rows are laid; one record fewer than workers (two did not fill four cores).
    m_inFlight = static_cast<std::size_t>(std::clamp(tbb::this_task_arena::max_concurrency() - 1, 1, 4));
    // With one or two workers no slot is made, so every `take` returns none and the reader decodes
    // everything itself.
    if (m_inFlight < 2) {
        return;
    }
    for (const fnd::plist::Value* record : records) {
        if (record != nullptr && isWorthDecodingAhead(*record)) {
            m_slots.push_back(std::make_unique<Slot>());
            m_slots.back()->record = record;
        }
    }
    dispatch::retainParallelWorkers();
}

MirroredPixelBuffersDecodedAhead::~MirroredPixelBuffersDecodedAhead() {
    // Tasks refer to the slots and the records, so they must end before either goes away. Waiting
    // again on a finished group returns at once.
    for (std::size_t i = 0; i < m_started; ++i) {
        m_slots[i]->work.wait();
    }
}

// Slots below `m_next` are spent, and those from `m_next` up to `m_started` are running or ready.
// Records are matched by address, so the reader must pass the very object given to the
// constructor.
std::optional<AnyPixelBuffer> MirroredPixelBuffersDecodedAhead::take(const fnd::plist::Value& record) {
    const std::size_t window = std::min(m_slots.size(), m_next + m_inFlight);
    std::size_t at = m_next;
    while (at < window && m_slots[at]->record != &record) {
        ++at;
    }
    // A miss changes nothing, so small records that got no slot can come between the others
    // without disturbing the window.
    if (at == window) {
        return std::nullopt;
    }
    // The wait comes before the reset because a worker may still be writing the buffer. For a slot
    // never started it returns at once.
    for (; m_next < at; ++m_next) {
        m_slots[m_next]->work.wait();
        m_slots[m_next]->buffer.reset();
    }
    // Records passed over before they were started are never started.
    m_started = std::max(m_started, at);
    // With three in flight and five slots, taking slot 0 starts 0, 1 and 2; taking slot 1 next
    // starts only 3. The requested slot is always started by the end of this loop.
    for (const std::size_t end = std::min(m_slots.size(), at + m_inFlight); m_started < end; ++m_started) {
        Slot& slot = *m_slots[m_started];
        slot.work.run([&slot] {
            // Nothing may escape the task, since the group would rethrow it from `wait`, including
            // the wait in the destructor. A failure just leaves `buffer` empty.
            try {
                const fnd::UserInfo none;
                slot.buffer.emplace(decodedPixelBuffer(fnd::Decoder(*slot.record, {}, &none), true));
            } catch (...) {
                // Decoded again by the reader, whose error then names the record's place.
            }
        });
    }
    Slot& slot = *m_slots[at];
    // The calling thread may run tasks itself while it waits, so the record gets done even if no
    // worker has picked it up.
    slot.work.wait();
    ++m_next;
    // Empties the slot, so the raster belongs to the caller alone. The slot is spent even after a
    // failed decode, and asking for the same record again gives none.
    return std::exchange(slot.buffer, std::nullopt);
}

namespace {

// None means the two aren't both a `Buffer` of one pixel type, which the caller must tell apart
// from false, meaning comparable but different.
template <template <typename> class Buffer>
std::optional<bool> equalAs(const AnyPixelBuffer& a, const AnyPixelBuffer& b) {
    std::optional<bool> result;
    forEachPixelType([&]<typename P>(std::type_identity<P>) {
        const auto* x = a.as<Buffer<P>>();
        const auto* y = b.as<Buffer<P>>();
        if (x != nullptr && y != nullptr) {
            result = *x == *y;
            return true;
        }
        return false;
    });
    return result;
}

} // namespace

bool equal(const std::optional<AnyPixelBuffer>& a, const std::optional<AnyPixelBuffer>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    // Tests whether a comparison took place, not its outcome, so a false result is returned here
    // too.
    if (const auto byteBacked = equalAs<PixelBuffer>(*a, *b)) {
        return *byteBacked;
    }
    if (const auto surfaceBacked = equalAs<SurfacePixelBuffer>(*a, *b)) {
        return *surfaceBacked;
    }
    // Reached by two different pixel types, or by a byte-backed and a surface-backed raster, which
    // count as unequal even when their pixels match.
    return false;
}

} // namespace qic
