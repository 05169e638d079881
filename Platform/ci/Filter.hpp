// Filters by name: a filter object holds its input values by key and builds an output image
// recipe from them. The registry is open: each framework registers the names its code uses
// (the built-ins are registered on first use of the registry).
//
// Filter objects are not shared between threads; the registry may be used from any thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ci {

inline constexpr std::string_view kInputImageKey = "inputImage";
inline constexpr std::string_view kInputBackgroundImageKey = "inputBackgroundImage";
inline constexpr std::string_view kInputMaskImageKey = "inputMaskImage";
inline constexpr std::string_view kInputRadiusKey = "inputRadius";
inline constexpr std::string_view kInputAmountKey = "inputAmount";
inline constexpr std::string_view kInputPowerKey = "inputPower";
inline constexpr std::string_view kInputTransformKey = "inputTransform";
inline constexpr std::string_view kInputRectangleKey = "inputRectangle";
inline constexpr std::string_view kInputColorKey = "inputColor";
inline constexpr std::string_view kInputColor0Key = "inputColor0";
inline constexpr std::string_view kInputColor1Key = "inputColor1";
inline constexpr std::string_view kInputPoint0Key = "inputPoint0";
inline constexpr std::string_view kInputPoint1Key = "inputPoint1";
inline constexpr std::string_view kInputCenterKey = "inputCenter";
inline constexpr std::string_view kInputRadius0Key = "inputRadius0";
inline constexpr std::string_view kInputRadius1Key = "inputRadius1";
inline constexpr std::string_view kInputRVectorKey = "inputRVector";
inline constexpr std::string_view kInputGVectorKey = "inputGVector";
inline constexpr std::string_view kInputBVectorKey = "inputBVector";
inline constexpr std::string_view kInputAVectorKey = "inputAVector";
inline constexpr std::string_view kInputBiasVectorKey = "inputBiasVector";
inline constexpr std::string_view kInputMinComponentsKey = "inputMinComponents";
inline constexpr std::string_view kInputMaxComponentsKey = "inputMaxComponents";

// A filter name that no framework registered. Names can come from files and other outside
// data, so an unknown one is an error the caller can report, not a stop.
class UnknownFilterError : public std::runtime_error {
public:
    explicit UnknownFilterError(std::string name)
        : std::runtime_error("No filter named " + name + "."), m_name(std::move(name)) {}
    [[nodiscard]] const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

class Filter {
public:
    using Builder = std::function<std::optional<Image>(const Filter&)>;

    // A new filter with its default values; throws UnknownFilterError for an unknown name
    // (as `Image::applyingFilter` does).
    [[nodiscard]] static std::shared_ptr<Filter> named(std::string_view name);
    // Adds or replaces a name; defaults are the values a new filter starts with.
    static void registerFilter(std::string name, Parameters defaults, Builder builder);
    [[nodiscard]] static std::vector<std::string> registeredNames();

    Filter(std::string name, Parameters values, Builder builder)
        : m_name(std::move(name)), m_values(std::move(values)), m_builder(std::move(builder)) {}
    virtual ~Filter() = default;

    [[nodiscard]] const std::string& name() const { return m_name; }
    void setValue(std::string_view key, std::any value);
    [[nodiscard]] const std::any* value(std::string_view key) const;
    // None when a required input is missing.
    [[nodiscard]] virtual std::optional<Image> outputImage() const { return m_builder(*this); }

    // Typed reads with the conversions a key-value interface allows (an integer or float
    // for a number, a vector for a point or rectangle).
    [[nodiscard]] std::optional<Image> image(std::string_view key) const;
    [[nodiscard]] double number(std::string_view key, double fallback = 0) const;
    [[nodiscard]] Vector vector(std::string_view key) const;
    [[nodiscard]] Color color(std::string_view key, Color fallback = Color::black()) const;
    [[nodiscard]] cg::AffineTransform transform(std::string_view key) const;

private:
    std::string m_name;
    Parameters m_values;
    Builder m_builder;
};

// Number conversions shared by filters and kernels.
[[nodiscard]] std::optional<double> anyNumber(const std::any& value);

} // namespace ci
