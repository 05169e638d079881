/*
 * Translates between blend modes and the enumerated values that stand for them in descriptors,
 * using one constant table for both directions. Reading checks the enumerated type first, then
 * looks for a row whose form and text both match; a miss at either step logs a line and returns
 * nothing. Writing finds the row by mode and builds the value in the form that row asks for. Since
 * both directions share the rows, a mode written here reads back as the same mode.
 */
#include "QuorvinImageIOKit/PSDDescriptors/BlendModeDescriptor.hpp"

#include <array>
#include <string>
#include <string_view>

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qio {

namespace {

using qic::BlendMode;

// isCode is part of the identity: the same characters as a code and as a text are different
// values.
struct Entry {
    BlendMode mode;
    std::string_view value;
    bool isCode;
};

// Codes with fewer than four letters are padded with spaces, as in "H   " and "Clr "; the padding
// takes part in the comparison and must stay.
constexpr std::array<Entry, 27> table = {{
    {BlendMode::normal, "Nrml", true},
    {BlendMode::dissolve, "Dslv", true},
    {BlendMode::darken, "Drkn", true},
    {BlendMode::multiply, "Mltp", true},
    {BlendMode::colorBurn, "CBrn", true},
    {BlendMode::linearBurn, "linearBurn", false},
    {BlendMode::darkerColor, "darkerColor", false},
    {BlendMode::lighten, "Lghn", true},
    {BlendMode::screen, "Scrn", true},
    {BlendMode::colorDodge, "CDdg", true},
    {BlendMode::linearDodge, "linearDodge", false},
    {BlendMode::lighterColor, "lighterColor", false},
    {BlendMode::overlay, "Ovrl", true},
    {BlendMode::softLight, "SftL", true},
    {BlendMode::hardLight, "HrdL", true},
    {BlendMode::vividLight, "vividLight", false},
    {BlendMode::linearLight, "linearLight", false},
    {BlendMode::pinLight, "pinLight", false},
    {BlendMode::hardMix, "hardMix", false},
    {BlendMode::difference, "Dfrn", true},
    {BlendMode::exclusion, "Xclu", true},
    {BlendMode::subtract, "blendSubtraction", false},
    {BlendMode::divide, "blendDivide", false},
    {BlendMode::hue, "H   ", true},
    {BlendMode::saturation, "Strt", true},
    {BlendMode::color, "Clr ", true},
    {BlendMode::luminosity, "Lmns", true},
}};

const PSDUnifiedStringValue& blendModeType() {
    static const PSDUnifiedStringValue type = PSDUnifiedStringValue::fourCharCode("BlnM");
    return type;
}

// A value that names no blend mode is read as none, with a line here.
constexpr fnd::LogCategory descriptorLog{PSDError::bundleIdentifier, "PSDDescriptor"};

void logLine(const std::string& text) { descriptorLog.log(text); }

} // namespace

std::optional<qic::BlendMode> blendModeForPSDEnum(const PSDEnumerated& value) {
    if (value.type != blendModeType()) {
        logLine("Enum " + value.type.description() + " not representing a blend mode.");
        return std::nullopt;
    }
    for (const Entry& e : table) {
        // A text "Nrml" therefore does not match normal, whose row asks for a code.
        if (e.isCode == value.value.isFourCharCode() && e.value == value.value.text()) {
            return e.mode;
        }
    }
    logLine("Unsupported blend mode name " + value.value.description() + ".");
    return std::nullopt;
}

PSDEnumerated psdEnum(qic::BlendMode mode) {
    for (const Entry& e : table) {
        if (e.mode == mode) {
            return {blendModeType(), e.isCode ? PSDUnifiedStringValue::fourCharCode(e.value)
                                              : PSDUnifiedStringValue::string(std::string(e.value))};
        }
    }
    // Reached when no row holds the mode, so a new mode needs a row in the table before it can be
    // written.
    QTK_FATAL("Pass-through and replace have no descriptor value.");
}

} // namespace qio
