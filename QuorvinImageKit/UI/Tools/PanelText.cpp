#include "QuorvinImageKit/UI/Tools/PanelText.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace qik::ui {

std::optional<std::string> formatDecimal(double value, int minFraction, int maxFraction) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format || !std::isfinite(value)) {
        return std::nullopt;
    }
    format->setMinimumFractionDigits(minFraction);
    format->setMaximumFractionDigits(maxFraction);
    icu::UnicodeString out;
    format->format(value, out);
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::string fillPlaceholders(std::string format, std::string_view placeholder, const std::vector<std::string>& values) {
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = format.find(placeholder, from);
        if (at == std::string::npos) {
            break;
        }
        format.replace(at, placeholder.size(), value);
        from = at + value.size();
    }
    return format;
}

double inchesInUnit(double inches, ImageSizeUnit unit) {
    switch (unit) {
    case ImageSizeUnit::centimeters:
        return inches * 2.54;
    case ImageSizeUnit::millimeters:
        return inches * 25.4;
    case ImageSizeUnit::points:
        return inches * 72;
    case ImageSizeUnit::picas:
        return inches * 6;
    case ImageSizeUnit::percent:
    case ImageSizeUnit::pixels:
    case ImageSizeUnit::inches:
        break;
    }
    return inches;
}

QString itemText(QString title) { return title.replace(u'&', QStringLiteral("&&")); }

} // namespace qik::ui
