// The EXIF, TIFF, GPS, IPTC and XMP metadata of one image, held as one XMP tree.
//
// ImageMetadata is a value. The tree it holds is never changed once stored: every mutation
// works on a copy and stores the copy only when it succeeds, so copies of a value are
// independent and a failed mutation leaves the value as it was. Equality compares the
// serialised XMP packets byte for byte (the packet is written deterministically), which
// is what canvases use to decide whether an assignment is an undoable change.
//
// The accessors read the tree afresh on every call, never fail and give nothing for
// whatever cannot be read. Everything runs on the caller's thread; one value must not be
// mutated on one thread while it is read on another.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/imageio/Metadata.hpp"
#include "Platform/imageio/PropertyValue.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qic {

using ImageMetadataTag = imageio::MetadataTag;

class ImageMetadata {
public:
    // The errors of the mutating operations and of encoding; the code is the ordinal.
    class ImageMetadataError : public std::exception {
    public:
        enum class Code : int {
            errorCreatingMutableCopy = 0,
            errorCreatingXMPData = 1,
            errorSettingTagFromProperty = 2,
            paramterError = 3,
            unknownError = 4,
        };
        static constexpr std::string_view domain = "QuorvinImageCore.ImageMetadata.ImageMetadataError";
        explicit ImageMetadataError(Code code) : m_code(code) {}
        [[nodiscard]] Code code() const { return m_code; }
        [[nodiscard]] int ordinal() const { return static_cast<int>(m_code); }
        [[nodiscard]] const char* what() const noexcept override;

    private:
        Code m_code;
    };

    // The "Compression" value of the persisted form.
    enum class Compression { none, zip };

    struct ContactInfo {
        std::optional<std::string> city;
        std::optional<std::string> country;
        std::optional<std::string> address;
        std::optional<std::string> postalCode;
        std::optional<std::string> stateProvince;
        std::optional<std::string> email;
        std::optional<std::string> phone;
        std::optional<std::string> webURL;
        friend bool operator==(const ContactInfo&, const ContactInfo&) = default;
    };

    struct ImageLocation {
        std::optional<std::string> sublocation;
        std::optional<std::string> city;
        std::optional<std::string> stateProvince;
        std::optional<std::string> country;
        std::optional<std::string> isoCountryCode;
        std::optional<std::string> worldRegion;
        [[nodiscard]] bool isEmpty() const {
            return !sublocation && !city && !stateProvince && !country && !isoCountryCode && !worldRegion;
        }
        friend bool operator==(const ImageLocation&, const ImageLocation&) = default;
    };

    enum class ExposureProgram : std::int64_t {
        undefined = 0,
        manual = 1,
        program = 2,
        aperturePriority = 3,
        shutterPriority = 4,
        creative = 5,
        action = 6,
        portrait = 7,
        landscape = 8,
        bulb = 9,
    };
    enum class MeteringMode : std::int64_t {
        unknown = 0,
        average = 1,
        centerWeighted = 2,
        spot = 3,
        multiSpot = 4,
        multiSegment = 5,
        partial = 6,
        other = 255,
    };
    enum class LightSource : std::int64_t {
        unknown = 0,
        daylight = 1,
        fluorescent = 2,
        tungsten = 3,
        flash = 4,
        fineWeather = 9,
        cloudy = 10,
        shade = 11,
        daylightFluorescent = 12,
        dayWhiteFluorescent = 13,
        coolWhiteFluorescent = 14,
        whiteFluorescent = 15,
        warmWhiteFluorescent = 16,
        standardLightA = 17,
        standardLightB = 18,
        standardLightC = 19,
        D55 = 20,
        D65 = 21,
        D75 = 22,
        D50 = 23,
        isoStudioTungsten = 24,
        other = 255,
    };
    enum class FlashMode : std::int64_t {
        unknown = 0,
        compulsory = 1,
        compulsoryFlashSupression = 2,
        auto_ = 3,
    };

    struct LensSpecification {
        double minFocalLength = 0;
        double minFocalLengthAperture = 0;
        double maxFocalLength = 0;
        double maxFocalLengthAperture = 0;
        friend bool operator==(const LensSpecification&, const LensSpecification&) = default;
    };

    // Latitude and longitude in degrees; south and west are negative.
    struct LocationCoordinate2D {
        double latitude = 0;
        double longitude = 0;
        friend bool operator==(const LocationCoordinate2D&, const LocationCoordinate2D&) = default;
    };

    using Date = std::chrono::system_clock::time_point;

    // --- store -------------------------------------------------------------------------
    ImageMetadata() = default;
    // An independent copy of the tree made through its packet; nothing when the packet
    // cannot be made or read back.
    [[nodiscard]] static std::optional<ImageMetadata> fromMetadata(const imageio::Metadata& metadata);
    // Parses an XMP packet; nothing when the bytes are none.
    [[nodiscard]] static std::optional<ImageMetadata> fromXMPData(std::span<const std::uint8_t> packet);

    [[nodiscard]] const imageio::Metadata& rawMetadata() const { return m_raw; }
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> xmpData() const;
    [[nodiscard]] std::vector<ImageMetadataTag> tags() const;
    // Top-level tags, then, per tag in order, its children followed by their descendants.
    [[nodiscard]] std::vector<ImageMetadataTag> allTags() const;
    [[nodiscard]] std::optional<ImageMetadataTag> imageMetadataTag(std::string_view property,
                                                                   std::string_view dictionary) const;
    // Throws errorSettingTagFromProperty when the property has no XMP place or the value
    // cannot be stored there.
    void set(const imageio::PropertyValue& value, std::string_view property, std::string_view dictionary);
    // Removes the top-level tag with the given tag's path.
    void remove(const ImageMetadataTag& tag);

    friend bool operator==(const ImageMetadata& a, const ImageMetadata& b);

    // --- location removal and export preparation ----------------------------------------
    // All location tags go, or (when a removal fails) none.
    void removeLocationData();
    void prepareForExport(double resolution, std::string_view fileType);

    // --- persisted form {"XMP": {"Compression": "Zip", "Data": packet}} ------------------
    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static ImageMetadata decode(const fnd::Decoder& decoder);

    // --- descriptive accessors -----------------------------------------------------------
    [[nodiscard]] std::optional<std::vector<std::string>> titles() const;
    [[nodiscard]] std::optional<std::string> headline() const;
    [[nodiscard]] std::optional<std::int64_t> starRating() const;
    [[nodiscard]] std::optional<std::vector<std::string>> subject() const;
    [[nodiscard]] std::optional<std::vector<std::string>> depictedPersons() const;
    [[nodiscard]] std::optional<std::string> description() const;
    [[nodiscard]] std::optional<Date> dateTimeOriginal() const;
    [[nodiscard]] std::optional<std::string> dateTimeOffsetOriginal() const;
    [[nodiscard]] std::optional<std::vector<std::string>> authors() const;
    [[nodiscard]] std::optional<ContactInfo> contactInfo() const;
    [[nodiscard]] std::optional<std::string> displayAuthor() const;
    [[nodiscard]] std::optional<std::string> userComment() const;
    [[nodiscard]] std::optional<std::string> copyright() const;
    [[nodiscard]] std::optional<std::string> instructions() const;
    [[nodiscard]] std::optional<ImageLocation> locationCreated() const;
    [[nodiscard]] std::optional<ImageLocation> locationShown() const;

    // --- camera, exposure and GPS accessors ---------------------------------------------
    [[nodiscard]] std::optional<std::string> cameraMaker() const;
    [[nodiscard]] std::optional<std::string> cameraModel() const;
    [[nodiscard]] std::optional<std::string> cameraOwner() const;
    [[nodiscard]] std::optional<std::string> lensMaker() const;
    [[nodiscard]] std::optional<std::string> lensModel() const;
    [[nodiscard]] std::optional<LensSpecification> lensSpecification() const;
    [[nodiscard]] std::optional<bool> isZoomLens() const;
    [[nodiscard]] std::optional<bool> is35mmSensor() const;
    [[nodiscard]] std::optional<double> focalLength() const;
    [[nodiscard]] std::optional<double> focalLengthIn35mmFilm() const;
    [[nodiscard]] std::optional<double> digitalZoomRatio() const;
    [[nodiscard]] std::optional<ExposureProgram> exposureProgram() const;
    [[nodiscard]] std::optional<double> exposureTime() const;
    [[nodiscard]] std::optional<double> shutterSpeedValue() const;
    [[nodiscard]] std::optional<double> fNumber() const;
    [[nodiscard]] std::optional<double> apertureValue() const;
    [[nodiscard]] std::optional<std::vector<double>> isoValues() const;
    [[nodiscard]] std::optional<double> exposureCompensation() const;
    [[nodiscard]] std::optional<MeteringMode> meteringMode() const;
    [[nodiscard]] std::optional<bool> autoWhiteBalance() const;
    [[nodiscard]] std::optional<LightSource> lightSource() const;
    [[nodiscard]] std::optional<FlashMode> flashMode() const;
    [[nodiscard]] std::optional<bool> flashDidFire() const;
    [[nodiscard]] std::optional<bool> flashRedEyeMode() const;
    [[nodiscard]] std::optional<double> flashCompensation() const;
    [[nodiscard]] std::optional<std::string> gpsLatitude() const;
    [[nodiscard]] std::optional<std::string> gpsLongitude() const;
    [[nodiscard]] std::optional<LocationCoordinate2D> gpsLocation() const;
    // Negative below sea level (altitude reference 1).
    [[nodiscard]] std::optional<double> gpsAltitude() const;
    [[nodiscard]] std::optional<double> gpsPositioningError() const;
    [[nodiscard]] bool hasCameraInfo() const;

    // --- display strings (formatted for the current ICU locale) --------------------------
    [[nodiscard]] std::optional<std::string> displayCameraModel() const;
    [[nodiscard]] std::optional<std::string> displayLensModel() const;
    [[nodiscard]] std::optional<std::string> displayLensSpecification() const;
    [[nodiscard]] std::optional<std::string> displayLensInfo() const;
    [[nodiscard]] std::optional<std::string> displayShutterSpeed() const;
    [[nodiscard]] std::optional<std::string> displayAperture() const;
    [[nodiscard]] std::optional<std::string> displayISO() const;
    [[nodiscard]] std::optional<std::string> displayExposureCompensation() const;
    [[nodiscard]] std::optional<std::string> displayFlashCompensation() const;
    [[nodiscard]] std::optional<std::string> displayGPSLatitude() const;
    [[nodiscard]] std::optional<std::string> displayGPSLongitude() const;
    [[nodiscard]] std::optional<std::string> displayGPSAltitude() const;

    // The display name of a camera or lens maker ("NIKON CORPORATION" -> "Nikon").
    [[nodiscard]] static std::string displayMakerName(std::string_view maker);

private:
    explicit ImageMetadata(imageio::Metadata raw) : m_raw(std::move(raw)) {}
    // Stores the copy and logs the new tree, as every single-tag removal does.
    void removeFromCopy(imageio::Metadata& copy, const ImageMetadataTag& tag) const;

    imageio::Metadata m_raw;
};

// The interface of objects that own image metadata.
class ImageMetadataOwner {
public:
    virtual ~ImageMetadataOwner() = default;
    [[nodiscard]] virtual std::optional<ImageMetadata> metadata() const = 0;
    virtual void setMetadata(std::optional<ImageMetadata> metadata) = 0;
};

} // namespace qic
