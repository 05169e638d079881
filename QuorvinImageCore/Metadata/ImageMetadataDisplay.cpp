// Display strings of the camera section. Numbers go through ICU's decimal formatter for the
// current default locale (half-even rounding, the locale's separators) with only the
// settings named per string changed.
#include "QuorvinImageCore/Metadata/ImageMetadataReading_p.hpp"
#include "QuorvinImageCore/Metadata/ImagePropertyTable.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace qic {

using namespace metadata_detail;
namespace {

// Identifies the bundle that both the string table and the maker table are looked up in; when it
// can't be found, localized() falls back to the English texts and loadMakerStrings() to an empty
// table.
constexpr std::string_view kCoreBundleIdentifier = "com.quorvin-it.QuorvinImageCore";
constexpr std::string_view kMakerStringsResource = "MakerStrings";

// Each of these formats is passed to localized() both as key and as English text. A translation
// must keep as many "%@" as the call has arguments and in the same order, because formatted()
// fills them from left to right and knows no numbered placeholders.
constexpr std::string_view kCameraOfOwnerFormat = "%@ of %@";
constexpr std::string_view kUnknownCameraOfOwnerFormat = "of %@";
constexpr std::string_view kLike35mmFormat = "(like %@ for 35mm film)";
constexpr std::string_view kDigitalZoomFormat = "⨉ %@ digitally";
// Unlike the formats above, these keys are not fit for display; englishFor() supplies their
// letters.
constexpr std::string_view kNorthAbbreviation = "<North abbr>";
constexpr std::string_view kSouthAbbreviation = "<South abbr>";
constexpr std::string_view kEastAbbreviation = "<East abbr>";
constexpr std::string_view kWestAbbreviation = "<West abbr>";

// The plain form starts an aperture text; the spaced one replaces " f/" inside lens names and
// joins focal lengths to apertures.
constexpr std::string_view kItalicFSlash = "𝑓∕";
constexpr std::string_view kSpacedItalicFSlash = " 𝑓∕";

// The framework's string table, with our English texts where it has no entry.
std::string localized(std::string_view key, std::string_view english) {
    if (const auto bundle = fnd::Bundle::withIdentifier(kCoreBundleIdentifier)) {
        return bundle->localizedString(key, english);
    }
    return std::string(english);
}

// English text for a key: the compass keys give their letters, and any other key stands for
// itself.
std::string englishFor(std::string_view key) {
    if (key == kNorthAbbreviation) {
        return "N";
    }
    if (key == kSouthAbbreviation) {
        return "S";
    }
    if (key == kEastAbbreviation) {
        return "E";
    }
    if (key == kWestAbbreviation) {
        return "W";
    }
    return std::string(key);
}

std::string localized(std::string_view key) { return localized(key, englishFor(key)); }

// Fills each "%@" in turn.
std::string formatted(std::string format, std::initializer_list<std::string_view> arguments) {
    std::size_t at = 0;
    for (const auto a : arguments) {
        const auto p = format.find("%@", at);
        if (p == std::string::npos) {
            break;
        }
        format.replace(p, 2, a);
        // The search goes on behind the inserted text, so a "%@" inside an argument, such as an
        // owner's name, is not filled in turn. "%@ of %@" with "D850" and "Studio" continues at 4
        // and gives "D850 of Studio". Surplus arguments are dropped and surplus placeholders stay
        // in the text.
        at = p + a.size();
    }
    return format;
}

// What formatNumber() changes on the locale's decimal format. The prefixes and suffixes are
// literal text, and those for positive numbers have no effect on negative ones, so a unit meant
// for both signs has to be set in both suffixes.
struct NumberStyle {
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 2;
    std::string positivePrefix;
    std::string positiveSuffix;
    // Unset keeps the locale's own minus sign; the other affixes are applied even when empty.
    std::optional<std::string> negativePrefix;
    std::string negativeSuffix;
    bool grouping = true;
    // Off: the root locale's symbols with "." as the decimal separator.
    bool localizedFormat = true;
};

// Returns nothing when ICU can't supply the symbols or a decimal format. Each caller picks its own
// substitute: "-", an empty text, or no display string.
std::optional<std::string> formatNumber(double value, const NumberStyle& style) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DecimalFormatSymbols> symbols;
    if (style.localizedFormat) {
        symbols = std::make_unique<icu::DecimalFormatSymbols>(icu::Locale::getDefault(), status);
    } else {
        symbols = std::make_unique<icu::DecimalFormatSymbols>(icu::Locale::getRoot(), status);
        if (U_SUCCESS(status)) {
            symbols->setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, icu::UnicodeString("."));
        }
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // The decimal pattern of the default locale, or of the root when localisation is off.
    std::unique_ptr<icu::NumberFormat> base(icu::NumberFormat::createInstance(
        style.localizedFormat ? icu::Locale::getDefault() : icu::Locale::getRoot(), UNUM_DECIMAL, status));
    // The settings below exist only on DecimalFormat. The cast pointer does not own the object;
    // base keeps it alive until the function returns.
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(base.get());
    if (U_FAILURE(status) || !decimal) {
        return std::nullopt;
    }
    // The format takes ownership of the symbols, hence release(). It comes after the last early
    // return, so until then the unique_ptr frees them.
    decimal->adoptDecimalFormatSymbols(symbols.release());
    // Ties go to the even digit: with one fraction digit 0.25 becomes 0.2 and 0.75 becomes 0.8.
    decimal->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    decimal->setMinimumFractionDigits(style.minimumFractionDigits);
    decimal->setMaximumFractionDigits(style.maximumFractionDigits);
    decimal->setGroupingUsed(style.grouping);
    decimal->setPositivePrefix(icu::UnicodeString::fromUTF8(style.positivePrefix));
    decimal->setPositiveSuffix(icu::UnicodeString::fromUTF8(style.positiveSuffix));
    if (style.negativePrefix) {
        decimal->setNegativePrefix(icu::UnicodeString::fromUTF8(*style.negativePrefix));
    }
    decimal->setNegativeSuffix(icu::UnicodeString::fromUTF8(style.negativeSuffix));
    icu::UnicodeString out;
    decimal->format(value, out);
    std::string result;
    out.toUTF8String(result);
    return result;
}

// --- maker names and the model table --------------------------------------------------

using MakerTable = std::map<std::string, std::map<std::string, std::string>>;

// Reads the table from maker to model to display name. A missing bundle or resource gives an empty
// table, with which displayCameraModel() keeps the model text as it was read.
MakerTable loadMakerStrings() {
    const auto bundle = fnd::Bundle::withIdentifier(kCoreBundleIdentifier);
    if (!bundle) {
        return {};
    }
    const auto url = bundle->urlForResource(kMakerStringsResource, "plist");
    if (!url) {
        return {};
    }
    std::ifstream in(*url, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return fnd::PropertyListDecoder().decode<MakerTable>(std::span<const std::uint8_t>(bytes));
    } catch (const std::exception&) {
        // A damaged table shows the models' own names.
        return {};
    }
}

// The first call's result is kept for the life of the process, an empty table after a failed load
// included.
const MakerTable& makerStrings() {
    static const MakerTable table = loadMakerStrings(); // initialised once, thread-safely
    return table;
}

// Splits UTF-8 into whole code points, so that withMakerName() can compare and overwrite by index
// without cutting a character apart.
std::vector<UChar32> codePoints(std::string_view s) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), std::int32_t(s.size())));
    std::vector<UChar32> out;
    // moveIndex32 steps over both halves of a surrogate pair; a plain ++i would visit such a
    // character twice.
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        out.push_back(u.char32At(i));
    }
    return out;
}

std::string utf8(const std::vector<UChar32>& cps) {
    icu::UnicodeString u;
    for (const auto c : cps) {
        u.append(c);
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Puts the maker's display name in front of the text, or corrects its capitalisation
// where the text already names it.
std::string withMakerName(const std::string& text, const std::string& maker) {
    auto s = codePoints(text);
    const auto n = codePoints(maker);
    // Folded copies used only for comparing. u_foldCase maps one code point to exactly one, so
    // index i means the same character in s and ls; folding whole strings could change the length
    // and break that.
    std::vector<UChar32> ls(s.size()), ln(n.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        ls[i] = u_foldCase(s[i], U_FOLD_CASE_DEFAULT);
    }
    for (std::size_t i = 0; i < n.size(); ++i) {
        ln[i] = u_foldCase(n[i], U_FOLD_CASE_DEFAULT);
    }
    bool found = false;
    // An empty name would match everywhere with length zero, and the loop below would never
    // advance.
    if (!n.empty()) {
        // Adding on the left avoids the unsigned wrap that s.size() - n.size() would give for a
        // name longer than the text.
        for (std::size_t i = 0; i + n.size() <= s.size();) {
            if (std::equal(ln.begin(), ln.end(), ls.begin() + std::ptrdiff_t(i))) {
                // Only the name's own characters are overwritten, at every place it occurs: "NIKON
                // D850" with "Nikon" becomes "Nikon D850". A text without the name, such as
                // "D850", gets it in front instead, and an empty text becomes the name alone.
                std::copy(n.begin(), n.end(), s.begin() + std::ptrdiff_t(i));
                found = true;
                i += n.size();
            } else {
                ++i;
            }
        }
    }
    if (found) {
        return utf8(s);
    }
    if (!text.empty()) {
        return maker + " " + text;
    }
    return maker;
}

// Resumes behind each replacement, so a replacement that contains the searched text is not
// replaced again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
        s.replace(p, from.size(), to);
    }
}

std::optional<std::string> nonEmpty(std::string s) {
    if (s.empty()) {
        return std::nullopt;
    }
    return s;
}

// Turns degrees and decimal minutes with a final hemisphere letter into degrees, minutes and
// seconds: "48,51.5N" gives 48, 51 and 0.5 * 100 * 0.6 = 30, shown as "48° 51′ 30″ N". The text
// must not be empty, since its last character is split off as the letter.
std::optional<std::string> displayCoordinate(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view body(text->data(), text->size() - 1);
    const auto comma = body.find(',');
    // Exactly one comma is accepted; a text with separate degrees, minutes and seconds gives no
    // display string.
    if (comma == std::string_view::npos || body.find(',', comma + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto degrees = parseInteger(body.substr(0, comma));
    const auto minutes = parseDouble(body.substr(comma + 1));
    if (!degrees || !minutes) {
        return std::nullopt;
    }
    const double whole = std::floor(*minutes);
    // Also turns away minutes that are not finite or too large for an integer.
    const auto wholeMinutes = integerOf(whole);
    if (!wholeMinutes) {
        return std::nullopt;
    }
    const double seconds = ((*minutes - whole) * 100.0) * 0.6;
    const auto s = formatNumber(seconds, {.minimumFractionDigits = 0, .maximumFractionDigits = 2}).value_or("-");
    std::string hemisphere;
    switch (text->back()) {
    case 'N':
        hemisphere = localized(kNorthAbbreviation);
        break;
    case 'S':
        hemisphere = localized(kSouthAbbreviation);
        break;
    case 'E':
        hemisphere = localized(kEastAbbreviation);
        break;
    case 'W':
        hemisphere = localized(kWestAbbreviation);
        break;
    default:
        break;
    }
    return std::to_string(*degrees) + "° " + std::to_string(*wholeMinutes) + "′ " + s + "″ " + hemisphere;
}

} // namespace

// Maps the maker text of a file to a short display name. The whole text has to match a row apart
// from case; an unlisted maker is returned unchanged.
std::string ImageMetadata::displayMakerName(std::string_view maker) {
    struct Row {
        std::string_view lowercased, display;
    };
    // The first column must be in lower case, as it is compared with the lowercased input.
    static constexpr Row kRows[] = {
        {"fujifilm", "Fujifilm"},
        {"leica", "Leica"},
        {"leica camera ag", "Leica"},
        {"nikon", "Nikon"},
        {"nikon corporation", "Nikon"},
        {"olympus", "Olympus"},
        {"olympus corporation", "Olympus"},
        {"olympus imaging corp.", "Olympus"},
        {"pentax", "Pentax"},
        {"pentax corporation", "Pentax"},
        {"samsung", "Samsung"},
        {"sigma", "Sigma"},
        {"sony", "Sony"},
    };
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(maker.data(), std::int32_t(maker.size())));
    // The root locale keeps the match independent of the user's language: Turkish rules would turn
    // the "I" of "NIKON" into a dotless "ı" and miss the row.
    u.toLower(icu::Locale::getRoot());
    std::string lower;
    u.toUTF8String(lower);
    for (const auto& r : kRows) {
        if (r.lowercased == lower) {
            return std::string(r.display);
        }
    }
    return std::string(maker);
}

// Builds the text in a fixed order: table name for the model, then the owner, then the maker.
// "NIKON CORPORATION", "NIKON D850" and owner "Studio", with no table entry, give "NIKON D850 of
// Studio" and then "Nikon D850 of Studio".
std::optional<std::string> ImageMetadata::displayCameraModel() const {
    auto model = cameraModel();
    const auto make = cameraMaker();
    const auto owner = cameraOwner();
    std::string s;
    if (model) {
        if (make) {
            const auto& table = makerStrings();
            // Looked up with the maker and model exactly as read, so the table's keys are the
            // files' raw texts, not the names displayMakerName() returns.
            if (const auto m = table.find(*make); m != table.end()) {
                if (const auto d = m->second.find(*model); d != m->second.end()) {
                    model = d->second;
                }
            }
        }
        s = owner ? formatted(localized(kCameraOfOwnerFormat, kCameraOfOwnerFormat), {*model, *owner}) : *model;
    } else if (owner) {
        s = formatted(localized(kUnknownCameraOfOwnerFormat, kUnknownCameraOfOwnerFormat), {*owner});
    }
    if (make) {
        s = withMakerName(s, displayMakerName(*make));
    }
    return nonEmpty(std::move(s));
}

std::optional<std::string> ImageMetadata::displayLensModel() const {
    std::string l = lensModel().value_or(std::string());
    if (const auto maker = lensMaker()) {
        const std::string n = displayMakerName(*maker);
        // Compared with the display name, so "NIKON" and "Nikon Corporation" both qualify.
        if (n == "Nikon") {
            replaceAll(l, " Z ", " ℤ ");
        }
        l = withMakerName(l, n);
    }
    // Runs with or without a maker. The leading space limits it to an aperture that starts a new
    // word: "50mm f/1.8" becomes "50mm 𝑓∕1.8".
    replaceAll(l, " f/", kSpacedItalicFSlash);
    return nonEmpty(std::move(l));
}

// A zoom reads "24-70mm 𝑓∕2.8-4", a prime "50mm 𝑓∕1.8". One style object is changed along the way,
// so the order of the steps matters: the unit goes on the last focal length only and is cleared
// before the apertures.
std::optional<std::string> ImageMetadata::displayLensSpecification() const {
    const auto spec = lensSpecification();
    if (!spec) {
        return std::nullopt;
    }
    NumberStyle style{.minimumFractionDigits = 0, .maximumFractionDigits = 2};
    const bool prime = spec->minFocalLength == spec->maxFocalLength;
    if (prime) {
        style.positiveSuffix = "mm";
    }
    std::string s = formatNumber(spec->minFocalLength, style).value_or(std::string());
    if (!prime) {
        s += "-";
        style.positiveSuffix = "mm";
        s += formatNumber(spec->maxFocalLength, style).value_or(std::string());
    }
    s += kSpacedItalicFSlash;
    style.positiveSuffix.clear();
    // Apertures keep "." in every locale, while the focal lengths follow the user's separators.
    style.localizedFormat = false;
    s += formatNumber(spec->minFocalLengthAperture, style).value_or(std::string());
    if (spec->minFocalLengthAperture != spec->maxFocalLengthAperture) {
        s += "-" + formatNumber(spec->maxFocalLengthAperture, style).value_or(std::string());
    }
    return s;
}

std::optional<std::string> ImageMetadata::displayLensInfo() const {
    std::string r = displayLensModel().value_or(std::string());
    const auto spec = lensSpecification();
    if (const auto p = displayLensSpecification()) {
        // Adds the specification only if its digits don't already occur in the model text, which
        // often names focal lengths and aperture itself.
        if (qtk::digitsOnly(r).find(qtk::digitsOnly(*p)) == std::string::npos) {
            if (!r.empty()) {
                r += " ";
            }
            r += *p;
        }
    }
    const NumberStyle mm{.minimumFractionDigits = 0, .maximumFractionDigits = 1, .positiveSuffix = "mm"};
    // Tells whether the next part starts a new line or continues the current one after a space.
    bool newline = true;
    const auto f = focalLength();
    if (f) {
        // With a specification, the focal length is left out when it merely repeats a prime's
        // fixed one; without a specification, only when it is 0.
        const bool redundant =
            spec ? (spec->minFocalLength == spec->maxFocalLength && spec->minFocalLength == *f) : *f == 0;
        if (!redundant) {
            if (const auto t = formatNumber(*f, mm)) {
                // Must be read before the text is appended. After a lens text the focal length
                // opens the second line and later parts join it: "Lens\n50mm (like 75mm for 35mm
                // film)". If it is itself the first text, the next part goes on a new line.
                newline = r.empty();
                if (!r.empty()) {
                    r += "\n";
                }
                r += *t;
            }
        }
    }
    // The equivalent is shown only beside a known, different focal length, so 50 and 50 add
    // nothing.
    if (const auto g = focalLengthIn35mmFilm(); f && g && *f != *g) {
        if (!r.empty()) {
            r += newline ? "\n" : " ";
            newline = false;
        }
        r += formatted(localized(kLike35mmFormat, kLike35mmFormat), {formatNumber(*g, mm).value_or(std::string())});
    }
    // A ratio of 1 magnifies nothing, and EXIF uses 0 for digital zoom not used.
    if (const auto z = digitalZoomRatio(); z && *z != 1.0 && *z != 0.0) {
        if (!r.empty()) {
            r += newline ? "\n" : " ";
        }
        const NumberStyle one{.minimumFractionDigits = 1, .maximumFractionDigits = 1};
        r += formatted(localized(kDigitalZoomFormat, kDigitalZoomFormat),
                       {formatNumber(*z, one).value_or(std::string())});
    }
    return nonEmpty(std::move(r));
}

std::optional<std::string> ImageMetadata::displayShutterSpeed() const {
    auto t = exposureTime();
    if (!t) {
        t = shutterSpeedValue();
    }
    if (!t) {
        return std::nullopt;
    }
    NumberStyle style{.minimumFractionDigits = 0, .maximumFractionDigits = 1, .positiveSuffix = "s"};
    // Times below one second become a fraction: 0.004 gives "1/250s" and 0.3 gives "1/3.3s", while
    // 2.5 gives "2.5s". Written as a negation, the test sends a NaN here too.
    if (!(*t >= 1)) {
        // Keeps a denominator in one piece: "1/8000s", not "1/8,000s".
        style.grouping = false;
        return "1/" + formatNumber(1.0 / *t, style).value_or("-");
    }
    return formatNumber(*t, style);
}

std::optional<std::string> ImageMetadata::displayAperture() const {
    auto a = fNumber();
    if (!a) {
        a = apertureValue();
    }
    if (!a) {
        return std::nullopt;
    }
    return std::string(kItalicFSlash) +
           formatNumber(*a, {.minimumFractionDigits = 0, .maximumFractionDigits = 1}).value_or("-");
}

std::optional<std::string> ImageMetadata::displayISO() const {
    const auto values = isoValues();
    if (!values || values->empty()) {
        return std::nullopt;
    }
    // Only the first of several values is shown. Grouping stays on, so 12800 reads "12,800" in an
    // English locale.
    return formatNumber(values->front(), {.minimumFractionDigits = 0, .maximumFractionDigits = 0});
}

namespace {
// Shared by exposure and flash compensation. The sign is always written, for zero too: 0.33 gives
// "+0.3", 0 gives "+0.0" and -0.67 gives "-0.7". The explicit "-" replaces whatever minus sign the
// locale has.
std::optional<std::string> displayCompensation(std::optional<double> v) {
    if (!v) {
        return std::nullopt;
    }
    return formatNumber(
        *v, {.minimumFractionDigits = 1, .maximumFractionDigits = 1, .positivePrefix = "+", .negativePrefix = "-"});
}
} // namespace

std::optional<std::string> ImageMetadata::displayExposureCompensation() const {
    return displayCompensation(exposureCompensation());
}

std::optional<std::string> ImageMetadata::displayFlashCompensation() const {
    return displayCompensation(flashCompensation());
}

std::optional<std::string> ImageMetadata::displayGPSLatitude() const { return displayCoordinate(gpsLatitude()); }

std::optional<std::string> ImageMetadata::displayGPSLongitude() const { return displayCoordinate(gpsLongitude()); }

std::optional<std::string> ImageMetadata::displayGPSAltitude() const {
    const auto altitude = gpsAltitude();
    if (!altitude) {
        return std::nullopt;
    }
    // The unit follows negative altitudes too: "-12m" below sea level.
    return formatNumber(
        *altitude,
        {.minimumFractionDigits = 0, .maximumFractionDigits = 2, .positiveSuffix = "m", .negativeSuffix = "m"});
}

} // namespace qic
