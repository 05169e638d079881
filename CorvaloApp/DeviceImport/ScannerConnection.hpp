// One open scanner through SANE: the options the scan controls offer (mode, resolution,
// area), setting them, and a scan into a raster. SANE is process-wide: every call into it,
// this class's and detectScanners(), runs on saneQueue() only, never on the main thread.
// Calls block and throw DeviceError with SANE's sentence; a scan whose scanner stops
// sending gives up with an error of its own.
#pragma once

#include "CorvaloApp/DeviceImport/ImageCaptureDevice.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/imageio/Image.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalo {

// The one serial queue of every SANE call.
[[nodiscard]] dispatch::QueuePtr saneQueue();

// The scanners SANE finds now; none when SANE cannot start. On saneQueue().
[[nodiscard]] std::vector<ImageCaptureDevice> detectScanners();

struct ScannerOptions {
    struct Range {
        double minimum = 0;
        double maximum = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    std::vector<std::string> modes; // empty: the scanner has no mode choice
    std::string mode;
    // Either a list of resolutions or a range; neither: the scanner has a fixed one.
    std::vector<double> resolutions;
    std::optional<Range> resolutionRange;
    double resolution = 0; // dots per inch; 0 when the scanner does not say
    // The scan area in the scanner's unit (millimetres, or pixels when `areaInPixels`):
    // left, top, right, bottom within the ranges; none when the area is fixed.
    std::optional<Range> horizontalRange;
    std::optional<Range> verticalRange;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool areaInPixels = false;

    friend bool operator==(const ScannerOptions&, const ScannerOptions&) = default;
};

// A scan: 8-bit grey, 16-bit grey, 8-bit RGB or 16-bit RGB, rows top to bottom.
struct ScannedImage {
    imageio::Image image;
    double resolution = 0;
};

class ScannerConnection {
public:
    // A scan holds at most this many bytes (a scanner that sends no end is stopped there).
    static constexpr std::uint64_t maximumScanBytes = std::uint64_t(2) << 30;

    [[nodiscard]] static std::unique_ptr<ScannerConnection> open(const std::string& deviceName);
    ~ScannerConnection();
    ScannerConnection(const ScannerConnection&) = delete;
    ScannerConnection& operator=(const ScannerConnection&) = delete;

    [[nodiscard]] ScannerOptions options() const;
    // Each setter answers the options as the scanner then reports them (a backend may round
    // or move other options).
    ScannerOptions setMode(const std::string& mode);
    ScannerOptions setResolution(double dotsPerInch);
    ScannerOptions setArea(double left, double top, double right, double bottom);

    // A scanner that sends nothing for `stallLimit` (from the start of a frame, or since its
    // last bytes) is stopped there, and the scan fails saying so; the connection can scan
    // again. Two minutes leave room for a lamp that warms up.
    static constexpr std::chrono::milliseconds defaultStallLimit = std::chrono::minutes(2);
    [[nodiscard]] ScannedImage scan(std::chrono::milliseconds stallLimit = defaultStallLimit);

private:
    explicit ScannerConnection(void* handle) : m_handle(handle) {}
    [[nodiscard]] int optionIndex(const char* name) const;
    void setWord(int index, double value);

    void* m_handle = nullptr;
};

// Writes the scan as a PNG that carries its resolution, into the folder as "Scan.png" (" 2",
// " 3"… before the extension while the name is taken), never replacing a file; answers the
// file written.
[[nodiscard]] std::filesystem::path writeScan(const ScannedImage& scan, const std::filesystem::path& folder);

} // namespace corvalo
