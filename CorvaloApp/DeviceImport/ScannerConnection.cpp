/*
 * Finds scanners through SANE, opens one, reads and changes its options, and turns a scan into a
 * raster that writeScan() can store as a PNG. Option values are not cached: a setter hands its
 * value to the backend, then options() reads everything back. In a scan, each frame goes from
 * sane_start through readFrame() into unpacked 8- or 16-bit samples, which become the image at
 * once or fill one colour plane of it. Meanwhile a StallWatch thread can cancel the waiting call.
 * Nothing here switches to saneQueue() or checks for it, so callers must already be on it.
 */
#include "CorvaloApp/DeviceImport/ScannerConnection.hpp"

#include "CorvaloApp/DeviceImport/CameraConnection.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

namespace corvalo {

namespace {

SANE_Handle handleOf(void* handle) { return static_cast<SANE_Handle>(handle); }

// Turns a SANE status other than good into a DeviceError whose code is the status itself. In a
// running scan StallWatch::check() has to come first, or a stall would be reported as a plain
// cancellation.
void scannerCheck(SANE_Status status) {
    if (status != SANE_STATUS_GOOD) {
        throw DeviceError(static_cast<int>(status), sane_strstatus(status));
    }
}

// SANE starts once per process, on its queue, and stays up: backends keep their state
// between enumerations.
bool saneStarted() {
    // The static keeps a failure too: if sane_init fails once, later calls answer false without
    // trying again.
    static const bool started = [] {
        SANE_Int version = 0;
        return sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }();
    return started;
}

// SANE_Word carries either a plain integer or a 16.16 fixed-point number, and only the
// descriptor's type tells which: the word 98304 is 1.5 when fixed and 98304 when not.
double wordValue(const SANE_Option_Descriptor& descriptor, SANE_Word word) {
    return descriptor.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// The reverse of wordValue(). Integer options are rounded, not cut off: 299.6 becomes 300.
SANE_Word toWord(const SANE_Option_Descriptor& descriptor, double value) {
    return descriptor.type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
}

// Null counts as not usable, so a descriptor lookup can be passed in directly and dereferenced
// once this answers true. Options may become active or inactive when another one, such as the
// mode, changes, so the answer holds only until the next set.
bool isUsable(const SANE_Option_Descriptor* descriptor) {
    return descriptor && SANE_OPTION_IS_ACTIVE(descriptor->cap) && SANE_OPTION_IS_SETTABLE(descriptor->cap);
}

// The lowest and highest value an option accepts, or nothing when it has neither a range nor a
// word list. The step of a range is not passed on.
std::optional<ScannerOptions::Range> rangeOf(const SANE_Option_Descriptor& descriptor) {
    if (descriptor.constraint_type == SANE_CONSTRAINT_RANGE && descriptor.constraint.range) {
        return ScannerOptions::Range{wordValue(descriptor, descriptor.constraint.range->min),
                                     wordValue(descriptor, descriptor.constraint.range->max)};
    }
    if (descriptor.constraint_type == SANE_CONSTRAINT_WORD_LIST && descriptor.constraint.word_list &&
        descriptor.constraint.word_list[0] > 0) {
        // The first word of a SANE word list is the number of values after it, so the values sit
        // at 1 to list[0]. The list {3, 75, 300, 150} gives the range 75 to 300; the values need
        // not be sorted.
        const SANE_Word* list = descriptor.constraint.word_list;
        double low = wordValue(descriptor, list[1]), high = low;
        for (SANE_Word i = 1; i <= list[0]; ++i) {
            low = std::min(low, wordValue(descriptor, list[i]));
            high = std::max(high, wordValue(descriptor, list[i]));
        }
        return ScannerOptions::Range{low, high};
    }
    return std::nullopt;
}

// Stops a scan whose scanner stops sending: once `limit` passes without progress, it calls
// sane_cancel from its own thread (SANE allows that call at any time, asynchronously), so
// that the sane_start or sane_read waiting for the scanner returns.
class StallWatch {
public:
    StallWatch(SANE_Handle handle, std::chrono::milliseconds limit)
        : m_handle(handle), m_limit(limit), m_thread([this] { run(); }) {}
    ~StallWatch() {
        {
            // Set under the lock, so that run() cannot test m_done, miss the notification and then
            // sleep until its deadline while join() waits for it.
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Restarts the time limit without waking the thread. With a limit of 120 seconds and bytes at
    // 100, run() still wakes at 120, finds the deadline moved to 220 and sleeps again.
    void progressed() {
        const std::lock_guard lock(m_mutex);
        m_last = std::chrono::steady_clock::now();
    }
    // Throws the stall's error once the watch has stopped the scan.
    void check() const {
        if (m_stalled) {
            std::ostringstream message;
            message << "The scanner sent nothing for " << std::chrono::duration<double>(m_limit).count()
                    << " seconds; the scan was stopped.";
            throw DeviceError(static_cast<int>(SANE_STATUS_IO_ERROR), message.str());
        }
    }

private:
    // The deadline is worked out anew in each round, so an early or spurious wake-up does no harm.
    // After a stall the thread ends; m_stalled stays set, and check() throws from then on.
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            const auto deadline = m_last + m_limit;
            if (std::chrono::steady_clock::now() >= deadline) {
                // Set before sane_cancel, so that the scanning thread already finds it in check()
                // when its SANE call returns because of the cancel.
                m_stalled = true;
                // Released first, because sane_cancel may take a while and progressed() on the
                // scanning thread needs the same mutex.
                lock.unlock();
                sane_cancel(m_handle);
                return;
            }
            m_wake.wait_until(lock, deadline);
        }
    }

    SANE_Handle m_handle;
    std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // m_last and m_done are shared by the two threads and guarded by m_mutex. m_stalled is atomic
    // instead, as check() reads it without the lock.
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    bool m_done = false;
    std::atomic<bool> m_stalled{false};
    std::thread m_thread; // last: it runs on the members above
};

// One frame's bytes, read until the scanner ends it or the limit is reached.
std::vector<std::uint8_t> readFrame(SANE_Handle handle, std::uint64_t expected, std::uint64_t limit,
                                    StallWatch& watch) {
    std::vector<std::uint8_t> bytes;
    // Only a hint for the allocation: `expected` is 0 when the scanner does not know its line
    // count, and the frame may turn out shorter or longer.
    if (expected > 0) {
        bytes.reserve(static_cast<std::size_t>(std::min(expected, limit)));
    }
    std::array<SANE_Byte, 64 * 1024> buffer{};
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status = sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
        // Comes before the status is looked at: after a stall the read returns because of the
        // watch's cancel, and the user should see the stall's sentence rather than SANE's.
        watch.check();
        if (length > 0) {
            watch.progressed();
        }
        if (status == SANE_STATUS_EOF) {
            return bytes;
        }
        scannerCheck(status);
        // Tested before the bytes are appended, so the buffer never grows past the limit, even
        // when the scanner announced no size or more lines arrive than it announced.
        if (bytes.size() + static_cast<std::uint64_t>(length) > limit) {
            throw DeviceError(static_cast<int>(SANE_STATUS_NO_MEM), sane_strstatus(SANE_STATUS_NO_MEM));
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + length);
    }
}

// Expands packed 1-bit samples, where SANE's 1 is black in grey and full intensity in colour.
std::vector<std::uint8_t> expandBits(const std::vector<std::uint8_t>& packed, std::size_t bytesPerLine,
                                     std::size_t samplesPerLine, std::size_t lines, bool oneIsBlack) {
    std::vector<std::uint8_t> expanded(samplesPerLine * lines);
    for (std::size_t y = 0; y < lines; ++y) {
        for (std::size_t x = 0; x < samplesPerLine; ++x) {
            // The leftmost sample is the highest bit of a byte. Sample 10 of a line is in byte 1
            // (10 / 8), shifted down by 5 (7 - 10 % 8). Lines start at multiples of bytesPerLine,
            // so padding at their ends is skipped.
            const bool set = (packed[y * bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
            // A set bit gives 0 when oneIsBlack is true and 255 when it is false; a clear bit
            // gives the opposite.
            expanded[y * samplesPerLine + x] = set == oneIsBlack ? 0 : 255;
        }
    }
    return expanded;
}

} // namespace

dispatch::QueuePtr saneQueue() {
    static const dispatch::QueuePtr queue = dispatch::makeSerialQueue("Scanners");
    return queue;
}

std::vector<ImageCaptureDevice> detectScanners() {
    std::vector<ImageCaptureDevice> scanners;
    if (!saneStarted()) {
        return scanners;
    }
    const SANE_Device** devices = nullptr;
    // SANE_FALSE asks for network scanners as well as local ones. A failure gives an empty list,
    // not an exception.
    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) {
        return scanners;
    }
    for (int i = 0; devices[i]; ++i) {
        const SANE_Device& device = *devices[i];
        // The SANE name is what opens the device later, so an entry without one is of no use in
        // the list.
        if (!device.name) {
            continue;
        }
        std::string name;
        if (device.vendor && *device.vendor) {
            name = device.vendor;
        }
        if (device.model && *device.model) {
            name += (name.empty() ? "" : " ") + std::string(device.model);
        }
        // The strings are copied because the device list belongs to SANE and holds only until the
        // next sane_get_devices. The model field stays empty, so isSameDevice() tells scanners
        // apart by the SANE name in `port`.
        scanners.push_back({DeviceKind::scanner, name, {}, device.name});
    }
    return scanners;
}

std::unique_ptr<ScannerConnection> ScannerConnection::open(const std::string& deviceName) {
    if (!saneStarted()) {
        throw DeviceError(static_cast<int>(SANE_STATUS_IO_ERROR), sane_strstatus(SANE_STATUS_IO_ERROR));
    }
    SANE_Handle handle = nullptr;
    scannerCheck(sane_open(deviceName.c_str(), &handle));
    // Plain new, because std::make_unique cannot reach the private constructor. From here on the
    // connection owns the handle and closes it.
    return std::unique_ptr<ScannerConnection>(new ScannerConnection(handle));
}

// sane_close is a SANE call like the others, so the connection has to be destroyed on saneQueue()
// too.
ScannerConnection::~ScannerConnection() {
    if (m_handle) {
        sane_close(handleOf(m_handle));
    }
}

// Option numbers differ between backends, so options are found by their SANE name. Answers -1 when
// the option is missing or the count cannot be read; callers test for an index above 0, as option
// 0 is the count itself.
int ScannerConnection::optionIndex(const char* name) const {
    SANE_Int count = 0;
    if (sane_control_option(handleOf(m_handle), 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
        return -1;
    }
    // The count includes option 0, so the last valid index is count - 1. Some descriptors, such as
    // group headings, may carry no name.
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handleOf(m_handle), i);
        if (descriptor && descriptor->name && std::strcmp(descriptor->name, name) == 0) {
            return i;
        }
    }
    return -1;
}

ScannerOptions ScannerConnection::options() const {
    ScannerOptions options;
    const auto handle = handleOf(m_handle);
    const auto readWord = [&](int index, const SANE_Option_Descriptor& descriptor) -> std::optional<double> {
        if (descriptor.size < static_cast<SANE_Int>(sizeof(SANE_Word)) ||
            (descriptor.type != SANE_TYPE_INT && descriptor.type != SANE_TYPE_FIXED)) {
            return std::nullopt;
        }
        // The backend writes the whole value, so the buffer must cover descriptor.size bytes even
        // though only the first word is used. The extra word rounds up: a size of 6 bytes gives 6
        // / 4 + 1 = 2 words, which is 8 bytes.
        std::vector<SANE_Word> value(static_cast<std::size_t>(descriptor.size) / sizeof(SANE_Word) + 1);
        if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD) {
            return std::nullopt;
        }
        return wordValue(descriptor, value[0]);
    };

    if (const int index = optionIndex(SANE_NAME_SCAN_MODE); index > 0) {
        const auto* descriptor = sane_get_option_descriptor(handle, index);
        if (isUsable(descriptor) && descriptor->type == SANE_TYPE_STRING && descriptor->size > 0) {
            if (descriptor->constraint_type == SANE_CONSTRAINT_STRING_LIST && descriptor->constraint.string_list) {
                for (int i = 0; descriptor->constraint.string_list[i]; ++i) {
                    options.modes.emplace_back(descriptor->constraint.string_list[i]);
                }
            }
            // One byte more than the backend may fill, so the text is terminated even if it uses
            // the full size.
            std::vector<char> value(static_cast<std::size_t>(descriptor->size) + 1, '\0');
            if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD) {
                options.mode = value.data();
            }
        }
    }
    if (const int index = optionIndex(SANE_NAME_SCAN_RESOLUTION); index > 0) {
        const auto* descriptor = sane_get_option_descriptor(handle, index);
        if (isUsable(descriptor)) {
            // A word list is passed on value by value for a menu of choices; otherwise rangeOf()
            // gives the limits, or nothing when the option has no such constraint.
            if (descriptor->constraint_type == SANE_CONSTRAINT_WORD_LIST && descriptor->constraint.word_list) {
                for (SANE_Word i = 1; i <= descriptor->constraint.word_list[0]; ++i) {
                    options.resolutions.push_back(wordValue(*descriptor, descriptor->constraint.word_list[i]));
                }
            } else {
                options.resolutionRange = rangeOf(*descriptor);
            }
            options.resolution = readWord(index, *descriptor).value_or(0);
        }
    }
    // Left, top, right, bottom: the indexes 0 to 3 below refer to this order.
    const int edges[4] = {optionIndex(SANE_NAME_SCAN_TL_X), optionIndex(SANE_NAME_SCAN_TL_Y),
                          optionIndex(SANE_NAME_SCAN_BR_X), optionIndex(SANE_NAME_SCAN_BR_Y)};
    double values[4] = {};
    bool hasArea = true;
    std::optional<ScannerOptions::Range> ranges[4];
    for (int e = 0; e < 4 && hasArea; ++e) {
        const auto* descriptor = edges[e] > 0 ? sane_get_option_descriptor(handle, edges[e]) : nullptr;
        const auto value = isUsable(descriptor) ? readWord(edges[e], *descriptor) : std::nullopt;
        ranges[e] = descriptor ? rangeOf(*descriptor) : std::nullopt;
        // The area counts only when all four edges can be set, read and have limits. The loop
        // stops at the first one that fails, so a partial area is never reported.
        hasArea = value && ranges[e];
        values[e] = value.value_or(0);
        if (descriptor && e == 0) {
            options.areaInPixels = descriptor->unit == SANE_UNIT_PIXEL;
        }
    }
    if (hasArea) {
        // Left and right may have different limits, and the range has to hold both: 0 to 210 and 5
        // to 215 become 0 to 215.
        options.horizontalRange = ScannerOptions::Range{std::min(ranges[0]->minimum, ranges[2]->minimum),
                                                        std::max(ranges[0]->maximum, ranges[2]->maximum)};
        options.verticalRange = ScannerOptions::Range{std::min(ranges[1]->minimum, ranges[3]->minimum),
                                                      std::max(ranges[1]->maximum, ranges[3]->maximum)};
        options.left = values[0];
        options.top = values[1];
        options.right = values[2];
        options.bottom = values[3];
    } else {
        // The left edge may have set this before another edge failed; without an area it must not
        // remain.
        options.areaInPixels = false;
    }
    return options;
}

void ScannerConnection::setWord(int index, double value) {
    const auto handle = handleOf(m_handle);
    const auto* descriptor = index > 0 ? sane_get_option_descriptor(handle, index) : nullptr;
    // An option that is missing, inactive or not numeric is passed over without an error. The
    // caller sees it in the options the public setter returns, where the value has not changed.
    if (!isUsable(descriptor) || (descriptor->type != SANE_TYPE_INT && descriptor->type != SANE_TYPE_FIXED) ||
        descriptor->size < static_cast<SANE_Int>(sizeof(SANE_Word))) {
        return;
    }
    // An option may hold several words, and the backend reads all of them, so each one gets the
    // same value.
    std::vector<SANE_Word> words(static_cast<std::size_t>(descriptor->size) / sizeof(SANE_Word),
                                 toWord(*descriptor, value));
    SANE_Int info = 0;
    scannerCheck(sane_control_option(handle, index, SANE_ACTION_SET_VALUE, words.data(), &info));
}

ScannerOptions ScannerConnection::setMode(const std::string& mode) {
    const auto handle = handleOf(m_handle);
    const int index = optionIndex(SANE_NAME_SCAN_MODE);
    const auto* descriptor = index > 0 ? sane_get_option_descriptor(handle, index) : nullptr;
    if (isUsable(descriptor) && descriptor->type == SANE_TYPE_STRING && descriptor->size > 0) {
        std::vector<char> value(static_cast<std::size_t>(descriptor->size), '\0');
        // Copies at most size - 1 bytes into a zeroed buffer, so the last byte stays zero and a
        // name that is too long is cut, not left unterminated.
        std::strncpy(value.data(), mode.c_str(), value.size() - 1);
        SANE_Int info = 0;
        scannerCheck(sane_control_option(handle, index, SANE_ACTION_SET_VALUE, value.data(), &info));
    }
    return options();
}

ScannerOptions ScannerConnection::setResolution(double dotsPerInch) {
    setWord(optionIndex(SANE_NAME_SCAN_RESOLUTION), dotsPerInch);
    return options();
}

// The edges are four separate SANE calls. If one throws, those set before it keep their new
// values.
ScannerOptions ScannerConnection::setArea(double left, double top, double right, double bottom) {
    setWord(optionIndex(SANE_NAME_SCAN_TL_X), left);
    setWord(optionIndex(SANE_NAME_SCAN_TL_Y), top);
    setWord(optionIndex(SANE_NAME_SCAN_BR_X), right);
    setWord(optionIndex(SANE_NAME_SCAN_BR_Y), bottom);
    return options();
}

ScannedImage ScannerConnection::scan(std::chrono::milliseconds stallLimit) {
    const auto handle = handleOf(m_handle);
    // The destructor runs on every way out. SANE also wants sane_cancel after a complete scan,
    // before the scanner can start another.
    struct Cancel {
        SANE_Handle handle;
        ~Cancel() { sane_cancel(handle); }
    } cancel{handle};
    // Ended before the scan's own sane_cancel, which then never runs beside the watch's.
    StallWatch watch(handle, stallLimit);

    ScannedImage result;
    result.resolution = options().resolution;
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0, lines = 0, channels = 0, depth = 0;
    bool threePass = false;
    // Grey and RGB scans leave after one frame; three-pass scanners send a frame for each colour,
    // so three is the most.
    for (int frame = 0; frame < 3; ++frame) {
        // The time spent on the options or on unpacking the previous frame must not count against
        // the scanner.
        watch.progressed();
        const SANE_Status started = sane_start(handle);
        watch.check();
        scannerCheck(started);
        SANE_Parameters parameters{};
        // Only after sane_start are the parameters exact; before it they are estimates.
        scannerCheck(sane_get_parameters(handle, &parameters));
        if (parameters.pixels_per_line <= 0 || parameters.bytes_per_line <= 0 ||
            (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16)) {
            throw DeviceError(static_cast<int>(SANE_STATUS_INVAL), sane_strstatus(SANE_STATUS_INVAL));
        }
        const auto bytesPerLine = static_cast<std::uint64_t>(parameters.bytes_per_line);
        // Both factors are below 2^31, so the 64-bit product cannot overflow. A line count of -1,
        // for a length not known in advance, gives 0, and then only the limit in readFrame()
        // applies.
        const std::uint64_t expected =
            parameters.lines > 0 ? bytesPerLine * static_cast<std::uint64_t>(parameters.lines) : 0;
        if (expected > maximumScanBytes) {
            throw DeviceError(static_cast<int>(SANE_STATUS_NO_MEM), sane_strstatus(SANE_STATUS_NO_MEM));
        }
        const std::vector<std::uint8_t> bytes = readFrame(handle, expected, maximumScanBytes, watch);
        // Counts the whole lines that arrived, not those announced: 1050 bytes at 100 per line
        // give 10 lines, and the incomplete rest is dropped.
        const std::size_t frameLines = bytes.size() / bytesPerLine;
        if (frameLines == 0) {
            throw DeviceError(static_cast<int>(SANE_STATUS_IO_ERROR), sane_strstatus(SANE_STATUS_IO_ERROR));
        }
        const std::size_t pixelsPerLine = static_cast<std::size_t>(parameters.pixels_per_line);
        const bool single = parameters.format == SANE_FRAME_GRAY || parameters.format == SANE_FRAME_RGB;
        const std::size_t frameChannels = parameters.format == SANE_FRAME_RGB ? 3 : 1;
        const std::size_t samplesPerLine = pixelsPerLine * frameChannels;
        const std::size_t bytesPerSample = parameters.depth == 16 ? 2 : 1;
        // A line may be longer than its samples, through padding, but not shorter, or the
        // unpacking below would read past its end. For 1-bit data the need is rounded up to bytes:
        // 10 samples take (10 + 7) / 8 = 2.
        if (parameters.depth != 1 && samplesPerLine * bytesPerSample > bytesPerLine) {
            throw DeviceError(static_cast<int>(SANE_STATUS_INVAL), sane_strstatus(SANE_STATUS_INVAL));
        }
        if (parameters.depth == 1 && (samplesPerLine + 7) / 8 > bytesPerLine) {
            throw DeviceError(static_cast<int>(SANE_STATUS_INVAL), sane_strstatus(SANE_STATUS_INVAL));
        }
        // Samples of one frame, packed per line, 8 or 16 bits.
        std::vector<std::uint8_t> samples;
        if (parameters.depth == 1) {
            samples = expandBits(bytes, bytesPerLine, samplesPerLine, frameLines, parameters.format == SANE_FRAME_GRAY);
        } else {
            samples.resize(samplesPerLine * bytesPerSample * frameLines);
            for (std::size_t y = 0; y < frameLines; ++y) {
                std::memcpy(samples.data() + y * samplesPerLine * bytesPerSample, bytes.data() + y * bytesPerLine,
                            samplesPerLine * bytesPerSample);
            }
        }
        // 1-bit data has become 8-bit in expandBits().
        const std::size_t sampleDepth = parameters.depth == 16 ? 16 : 8;
        if (single) {
            width = pixelsPerLine;
            lines = frameLines;
            channels = frameChannels;
            depth = sampleDepth;
            pixels = std::move(samples);
            break;
        }
        // Three passes: red, green and blue frames of one size go into one RGB raster.
        const std::size_t plane = parameters.format == SANE_FRAME_RED     ? 0
                                  : parameters.format == SANE_FRAME_GREEN ? 1
                                                                          : 2;
        // The first colour frame fixes size and depth. Later ones must match, because the loop
        // below walks their samples with the first frame's width and line count.
        if (!threePass) {
            threePass = true;
            width = pixelsPerLine;
            lines = frameLines;
            channels = 3;
            depth = sampleDepth;
            pixels.assign(width * lines * 3 * (depth / 8), 0);
        } else if (pixelsPerLine != width || frameLines != lines || sampleDepth != depth) {
            throw DeviceError(static_cast<int>(SANE_STATUS_INVAL), sane_strstatus(SANE_STATUS_INVAL));
        }
        const std::size_t sampleBytes = depth / 8;
        // Sample i of this frame goes to its colour's place in pixel i. With 8 bits, the green
        // sample of pixel 1 lands at byte 1 * 3 + 1 = 4; with 16 bits, at byte 8. The bytes within
        // a sample keep their order.
        for (std::size_t i = 0; i < width * lines; ++i) {
            std::memcpy(pixels.data() + (i * 3 + plane) * sampleBytes, samples.data() + i * sampleBytes, sampleBytes);
        }
        if (parameters.last_frame) {
            break;
        }
    }
    imageio::Image& image = result.image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(lines);
    image.bitsPerComponent = static_cast<std::uint32_t>(depth);
    image.componentsPerPixel = static_cast<std::uint32_t>(channels);
    image.colorModel = channels == 3 ? imageio::ColorModel::rgb : imageio::ColorModel::monochrome;
    image.bytesPerRow = width * channels * (depth / 8);
    image.pixels = imageio::Bytes(std::move(pixels));
    image.validate();
    return result;
}

std::filesystem::path writeScan(const ScannedImage& scan, const std::filesystem::path& folder) {
    auto destination = imageio::ImageDestination::create(imageio::kTypePNG, 1);
    if (!destination) {
        throw DeviceError(static_cast<int>(SANE_STATUS_INVAL), "PNG files cannot be written.");
    }
    imageio::PropertyDictionary properties;
    // A resolution of 0 means unknown, and the file then carries none.
    if (scan.resolution > 0) {
        properties.set(imageio::kCGImagePropertyDPIWidth, scan.resolution);
        properties.set(imageio::kCGImagePropertyDPIHeight, scan.resolution);
    }
    destination->addImage(scan.image, properties);
    if (!destination->finalize()) {
        throw DeviceError(static_cast<int>(SANE_STATUS_IO_ERROR), destination->error());
    }
    const auto& data = destination->data();
    // Another program can take the name between freeFileName() and open(). O_EXCL makes open()
    // fail with EEXIST instead of touching that file, and the next round asks for a new name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto file = freeFileName(folder, "Scan.png");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw DeviceError(static_cast<int>(SANE_STATUS_ACCESS_DENIED), file.string() + ": " + std::strerror(errno));
        }
        std::size_t written = 0;
        while (written < data.size()) {
            // write() may take only part of the data, so the loop goes on from `written`; a call
            // interrupted by a signal is repeated.
            const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // Saved first, as closing and removing the file may change errno.
                const int error = errno;
                ::close(fd);
                std::error_code ec;
                // No half-written PNG stays behind. The overload with an error code does not
                // throw, so the error reported is that of the write.
                std::filesystem::remove(file, ec);
                throw DeviceError(static_cast<int>(SANE_STATUS_IO_ERROR), file.string() + ": " + std::strerror(error));
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return file;
    }
    // Reached only when the name was taken in all 100 attempts.
    throw DeviceError(static_cast<int>(SANE_STATUS_ACCESS_DENIED), sane_strstatus(SANE_STATUS_ACCESS_DENIED));
}

} // namespace corvalo
