/*
 * Turns the bytes of a .cube, .3dl or .look file into a lattice of red, green, blue and alpha
 * floats, and bakes such a table from an image. The constructor settles the type from the caller's
 * value or the file extension, then passes the kept bytes to readCube, read3DL or readLook, which
 * gather points locally and end in setPoints. For baking, makeIdentityLatticeImage lays the
 * lattice colours out as pixels; fromLattice reads pixels in that same order, writes .cube text
 * and parses it through the constructor. copyPointsBlueFastest hands the points out with red and
 * blue swapped in the index order and alpha dropped.
 */
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/XMLParser.hpp"
#include "QuorvinToolKit/Application/SoftwareName.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale.h>
#include <span>

namespace qik {

namespace {

// The maker's web address written into the creator line of baked tables; a product setting.
constexpr std::string_view kMakerWebAddress = "https://www.quorvin-it.com";

// Both helpers are noreturn, so a reader may dereference an optional right after the branch that
// rejected its empty state.
[[noreturn]] void incompatible() { throw ImageKitError::makeError(ImageKitErrorKind::incompatibleColorLookupTable); }
[[noreturn]] void colorCorrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }

// The readers for the two text forms run this before viewing the bytes as char, so no character
// they compare is negative where char is signed.
bool isASCII(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

// Lines end at every newline character (LF, VT, FF, CR), so CR LF leaves an empty line.
// Inlined also where the build does not inline on its own: a 256-point table has 16.7
// million lines.
[[gnu::always_inline]] inline bool isNewline(char c) { return c >= 0x0A && c <= 0x0D; }
// Newlines are absent here because forEachLine has already cut them off before a line is split
// into pieces.
[[gnu::always_inline]] inline bool isSeparator(char c) { return c == ' ' || c == '\t'; }

template <typename Body>
void forEachLine(std::string_view text, Body&& body) {
    std::size_t start = 0;
    // The test is <= so that the text after the last newline is delivered too, even when empty:
    // "a\n" gives "a" and "", and an empty text gives one empty line. Callers must therefore
    // accept empty lines.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isNewline(text[end])) {
            ++end;
        }
        body(text.substr(start, end - start));
        start = end + 1;
    }
}

// Pieces between single separators: a run of separators gives empty pieces.
template <typename Body>
void forEachPiece(std::string_view line, Body&& body) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        // The position one past the end counts as a separator, which delivers the last piece
        // without a second call after the loop: "1  2" gives "1", "" and "2".
        if (i == line.size() || isSeparator(line[i])) {
            body(line.substr(start, i - start));
            start = i + 1;
        }
    }
}

// Agrees with forEachPiece by construction, empty pieces included, so "1  2" counts as 3. It
// parses nothing, which makes it a cheap first test before the numbers are read.
std::size_t pieceCount(std::string_view line) {
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) { return isSeparator(c); })) + 1;
}

// Every piece after the first, joined by single blanks.
std::string afterKeyword(std::string_view line) {
    const auto first = std::find_if(line.begin(), line.end(), isSeparator);
    if (first == line.end()) {
        return {};
    }
    std::string rest(first + 1, line.end());
    std::replace(rest.begin(), rest.end(), '\t', ' ');
    return rest;
}

// A plain decimal of at most seven digits ("0.250000", "-1", "12.5"), the form tables are
// written in: m / 10^k in float arithmetic is then exactly strtof's result, since m and
// 10^k are exact floats and the division rounds once.
[[gnu::always_inline]] inline std::optional<float> shortDecimal(std::string_view piece) {
    // Seven digits at most can follow the point, so the index runs from 0 to 7 and the table needs
    // exactly eight entries.
    static constexpr std::array<float, 8> powers{1, 10, 100, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const char* p = piece.data();
    const char* const end = p + piece.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    std::uint32_t mantissa = 0;
    int digits = 0, fractionDigits = 0;
    bool point = false;
    for (; p != end; ++p) {
        if (*p >= '0' && *p <= '9') {
            // The largest mantissa let through is 9999999, below 2^24, up to which a float holds
            // each integer exactly. An eighth digit, leading zeros included, sends the piece to
            // the slower parsers in wholeNumber.
            if (++digits > 7) {
                return std::nullopt;
            }
            mantissa = mantissa * 10 + static_cast<std::uint32_t>(*p - '0');
            fractionDigits += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or point, such as "-" or ".", gets this far without a digit and is no number.
    if (digits == 0) {
        return std::nullopt;
    }
    // "0.250000" arrives with mantissa 250000 and six fraction digits, so 250000 / 1e6 gives 0.25.
    const float value = static_cast<float>(mantissa) / powers[static_cast<std::size_t>(fractionDigits)];
    // Negating the float, not the integer, keeps the sign of "-0" as negative zero.
    return negative ? -value : value;
}

// A piece that is, as a whole, a floating-point number in the C locale's strtof syntax
// (decimal with exponent, hexadecimal, inf, nan). Short decimals and then the other
// decimal forms are parsed without a copy; strtof decides the rest.
std::optional<float> wholeNumber(std::string_view piece) {
    if (piece.empty()) {
        return std::nullopt;
    }
    if (const auto quick = shortDecimal(piece)) {
        return quick;
    }
    float value = 0;
    // Unlike strtof, from_chars takes neither a leading plus nor a "0x" prefix and reports
    // overflow as an error. Those pieces fall through, so "1e50" ends up as infinity from strtof_l
    // instead of being refused.
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error == std::errc() && end == piece.data() + piece.size()) {
        return value;
    }
    // strtof would skip leading white space and accept the piece, although it is not a number as a
    // whole.
    if (std::isspace(static_cast<unsigned char>(piece.front()))) {
        return std::nullopt;
    }
    // Created once and kept for the life of the process. With the C locale passed explicitly, a
    // process locale that uses a decimal comma cannot change how a table is read.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtof_l needs a terminating zero, which a view into the file does not have. Comparing the
    // end pointer with the copy's full length also rejects a piece with a zero byte inside.
    const std::string copy(piece);
    char* parsedEnd = nullptr;
    const float parsed = strtof_l(copy.c_str(), &parsedEnd, cLocale);
    if (parsedEnd != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return parsed;
}

// Optional sign, digits only, within the type's range.
template <typename Integer>
std::optional<Integer> decimalInteger(std::string_view piece) {
    if (piece.empty()) {
        return std::nullopt;
    }
    std::string_view digits = piece;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        // The sign is taken off by hand because from_chars accepts a minus but no plus. What
        // remains must be digits only, so "+-5" fails the next test.
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parsed with the sign so that the most negative value stays in range.
    const std::string signedText = (negative ? "-" : "") + std::string(digits);
    Integer value = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    // Overflow lands here: as a 16-bit integer "-32768" is accepted and "32768" gives none.
    if (error != std::errc() || end != signedText.data() + signedText.size()) {
        return std::nullopt;
    }
    return value;
}

// n³ × 4, or none on overflow.
std::optional<std::int64_t> floatCount(std::int64_t n) {
    std::int64_t square = 0, cube = 0, count = 0;
    if (__builtin_mul_overflow(n, n, &square) || __builtin_mul_overflow(square, n, &cube) ||
        __builtin_mul_overflow(cube, std::int64_t(4), &count)) {
        return std::nullopt;
    }
    return count;
}

std::string lowercased(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which bytes above 0x7F would be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::optional<std::string> lastPathComponent(std::string_view path) {
    // Trailing slashes go first, so "/a/b/" gives "b". A path of slashes alone leaves nothing and
    // gives none.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return std::nullopt;
    }
    return std::string(name);
}

// What a .cube line is, by prefix tests on the raw line in this order. Data rows, the
// bulk of a file, begin with none of the keywords' first characters.
enum class CubeLine { copyright, comment, title, size, domain, other };
// The line must not be empty, since its first character is read unchecked; readCube handles empty
// lines before calling this.
[[gnu::always_inline]] inline CubeLine cubeLineKind(std::string_view line) {
    const char lead = line.front();
    if (lead != '#' && lead != 'T' && lead != 'L' && lead != 'D') {
        return CubeLine::other;
    }
    if (line.starts_with("#Copyright")) {
        return CubeLine::copyright;
    }
    if (lead == '#') {
        return CubeLine::comment;
    }
    if (line.starts_with("TITLE")) {
        return CubeLine::title;
    }
    if (line.starts_with("LUT_3D_SIZE")) {
        return CubeLine::size;
    }
    // These lines need a kind of their own. "DOMAIN_MIN 0 0 0" holds exactly three numbers, so as
    // an ordinary line it would be added to the points as a data row.
    if (line.starts_with("DOMAIN_MIN") || line.starts_with("DOMAIN_MAX")) {
        return CubeLine::domain;
    }
    return CubeLine::other;
}

} // namespace

const std::vector<std::string_view>& colorLookupTableTypes() {
    static const std::vector<std::string_view> types{cube3DLUTType, lustre3DLUTType, speedGradeLookLUTType};
    return types;
}

// The first extension listed is the one proposedFileName appends, so order matters if a type gains
// a second. An unknown type gives an empty list, not an error.
std::vector<std::string_view> colorLookupTableExtensions(std::string_view type) {
    if (type == cube3DLUTType) {
        return {"cube"};
    }
    if (type == lustre3DLUTType) {
        return {"3dl"};
    }
    if (type == speedGradeLookLUTType) {
        return {"look"};
    }
    return {};
}

std::optional<std::string> colorLookupTableType(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    // The extension is what follows the last dot, compared without regard to case: "Film.CUBE" is
    // looked up as "cube". A name without a dot has no type.
    const std::string extension = lowercased(fileName.substr(dot + 1));
    for (const std::string_view type : colorLookupTableTypes()) {
        for (const std::string_view known : colorLookupTableExtensions(type)) {
            if (extension == known) {
                return std::string(type);
            }
        }
    }
    return std::nullopt;
}

// The original name wins over one built from the title. With neither a file name nor a type that
// has an extension, the result is empty and the caller must supply a name.
std::string ColorLookupTable::proposedFileName() const {
    if (m_originalFileName) {
        return *m_originalFileName;
    }
    if (m_originalFileType) {
        const auto extensions = colorLookupTableExtensions(*m_originalFileType);
        if (!extensions.empty()) {
            return m_title + "." + std::string(extensions.front());
        }
    }
    return {};
}

// Drops bytes instead of replacing them, so a UTF-8 "Été" becomes "t". fromLattice depends on this
// twice: a line break in a title would start a new line in the baked text, and a byte of 0x80 or
// above would make readCube refuse the whole text.
std::string printableASCII(std::string_view text) {
    std::string printable;
    std::copy_if(text.begin(), text.end(), std::back_inserter(printable),
                 [](char c) { return c >= 0x20 && c <= 0x7E; });
    return printable;
}

// The type initialiser reads m_originalFileName, so that member has to be declared before
// m_originalFileType in the class; members are initialised in declaration order. A type given by
// the caller takes precedence over the file extension.
ColorLookupTable::ColorLookupTable(fnd::plist::Data data, std::optional<std::string> fileName,
                                   std::optional<std::string> type, const qtk::CancellationToken& token)
    : m_originalFileData(std::move(data)), m_originalFileName(fileName ? lastPathComponent(*fileName) : std::nullopt),
      m_originalFileType(type ? std::move(type)
                              : (m_originalFileName ? colorLookupTableType(*m_originalFileName) : std::nullopt)) {
    // With a known type the reader's exception leaves the constructor, so the caller learns that
    // the file is bad.
    if (m_originalFileType == cube3DLUTType) {
        readCube(token);
    } else if (m_originalFileType == lustre3DLUTType) {
        read3DL(token);
    } else if (m_originalFileType == speedGradeLookLUTType) {
        readLook();
    } else {
        // Unknown form: whichever reader accepts it; none is no error, only no points.
        try {
            readCube(token);
            return;
        } catch (const qtk::CancellationError&) {
            throw;
        } catch (...) {
        }
        try {
            read3DL(token);
            return;
        } catch (const qtk::CancellationError&) {
            throw;
        } catch (...) {
        }
        try {
            readLook();
        } catch (...) {
        }
    }
}

// Keeps the invariant the rest of the class indexes by: m_data holds exactly m_dimension³ × 4
// floats. The check precedes both assignments, so a mismatch throws with the old dimension and
// points untouched. A side of 2 needs 32 floats.
void ColorLookupTable::setPoints(Points points, std::int64_t size) {
    const auto expected = floatCount(size);
    if (!expected || *expected != static_cast<std::int64_t>(points.size())) {
        colorCorrupt();
    }
    m_dimension = size;
    // Stored as const behind a shared pointer, so the points do not change once set, and
    // operator== can settle two tables sharing one buffer without reading it.
    m_data = std::make_shared<const Points>(std::move(points));
}

void ColorLookupTable::readCube(const qtk::CancellationToken& token) {
    const auto bytes = m_originalFileData.bytes();
    if (!isASCII(bytes)) {
        incompatible();
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Points points;
    // A row takes at least six bytes ("0 0 0\n"): the text bounds what is worth reserving.
    const std::size_t mostRows = text.size() / 6 + 1;
    std::int64_t size = 0;
    std::array<float, 3> row{};
    forEachLine(text, [&](std::string_view line) {
        if (line.empty()) {
            token.checkCancellation();
            return;
        }
        switch (cubeLineKind(line)) {
        case CubeLine::copyright:
            m_copyright = afterKeyword(line);
            break;
        case CubeLine::comment:
            break;
        case CubeLine::title: {
            const std::string title = afterKeyword(line);
            // Quotes are stripped only at the two ends; one inside the title stays. A title made
            // of quotes alone finds no other character and becomes empty.
            const auto first = title.find_first_not_of('"');
            const auto last = title.find_last_not_of('"');
            m_title = first == std::string::npos ? std::string() : title.substr(first, last - first + 1);
            break;
        }
        case CubeLine::size: {
            std::optional<std::int64_t> value;
            int index = 0;
            forEachPiece(line, [&](std::string_view piece) {
                // Piece 0 is the keyword itself, so piece 1 is the size. Later pieces are ignored.
                if (index++ == 1) {
                    value = decimalInteger<std::int64_t>(piece);
                }
            });
            // A lattice has a point a side at least: 0 is no table (a single point is one colour).
            if (!value || *value < 1) {
                colorCorrupt();
            }
            size = *value;
            // Reserving happens at the first size line only, and the smaller of two bounds is
            // used. A short file that claims 256 points a side would otherwise ask for 256³ × 16
            // bytes, about 268 MB, before a single row is seen. An overflowing count reserves
            // nothing and is refused later by setPoints.
            if (const auto count = floatCount(size); count && *count > 0 && points.capacity() == 0) {
                points.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*count, std::int64_t(mostRows) * 4)));
            }
            break;
        }
        case CubeLine::domain:
            return;
        case CubeLine::other: {
            // A row is a line with exactly three numbers. Pieces that are not numbers, such as the
            // empty ones between doubled blanks, are passed over, so "0  0.5 1" still counts. A
            // fourth number is counted but not stored, and disqualifies the line.
            std::size_t numbers = 0;
            if (pieceCount(line) >= 3) {
                forEachPiece(line, [&](std::string_view piece) {
                    if (const auto value = wholeNumber(piece)) {
                        if (numbers < 3) {
                            row[numbers] = *value;
                        }
                        ++numbers;
                    }
                });
            }
            if (numbers == 3) {
                points.push_back(row[0]);
                points.push_back(row[1]);
                points.push_back(row[2]);
                // The file has no alpha; 1 fills the fourth float, which setPoints counts on.
                points.push_back(1.0f);
                return;
            }
            break;
        }
        }
        token.checkCancellation();
    });
    // The number of rows is not checked while reading. A missing or surplus row shows up here as a
    // count that differs from size³ × 4.
    setPoints(std::move(points), size);
}

void ColorLookupTable::read3DL(const qtk::CancellationToken& token) {
    const auto bytes = m_originalFileData.bytes();
    if (!isASCII(bytes)) {
        incompatible();
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Points points;
    // Empty until the first line made up wholly of integers has been seen; that state tells the
    // mesh line from the rows after it.
    std::optional<std::int64_t> size;
    forEachLine(text, [&](std::string_view line) {
        token.checkCancellation();
        if (line.empty()) {
            return;
        }
        if (line.starts_with("#Copyright")) {
            m_copyright = afterKeyword(line);
            return;
        }
        if (line.starts_with('#')) {
            return;
        }
        std::size_t pieces = 0;
        std::size_t integers = 0;
        std::array<std::int16_t, 3> values{};
        forEachPiece(line, [&](std::string_view piece) {
            ++pieces;
            // Values are limited to 16 bits. A number beyond that range is no integer here, so its
            // line fails the test below and adds no point.
            if (const auto value = decimalInteger<std::int16_t>(piece)) {
                if (integers < 3) {
                    values[integers] = *value;
                }
                ++integers;
            }
        });
        // One piece that is not an integer, be it a word, a decimal or an empty piece, makes the
        // whole line ignored.
        if (integers == 0 || integers != pieces) {
            return;
        }
        if (!size) {
            // The mesh line: only the number of its values counts.
            size = static_cast<std::int64_t>(integers);
        } else if (integers == 3) {
            for (const std::int16_t value : values) {
                // 4095 becomes 1.0 and 1023 about 0.2498. Nothing is clamped, so negative or
                // larger integers land outside 0 to 1.
                points.push_back(static_cast<float>(static_cast<double>(value) / 4095.0));
            }
            points.push_back(1.0f);
        }
    });
    if (!size) {
        colorCorrupt();
    }
    setPoints(std::move(points), *size);
}

// Side of the smallest square image with room for dimension³ pixels. For 33 the cube is 35937 and
// its root about 189.6, so the side is 190 with 163 pixels to spare; for 64 it is exactly 512.
// None is returned for a negative dimension or an overflowing cube.
std::optional<std::int64_t> ColorLookupTable::latticeSide(std::int64_t dimension) {
    std::int64_t square = 0, cube = 0;
    if (dimension < 0 || __builtin_mul_overflow(dimension, dimension, &square) ||
        __builtin_mul_overflow(square, dimension, &cube)) {
        return std::nullopt;
    }
    auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(cube))));
    // The double square root may land one off for large cubes.
    while (side > 0 && (side - 1) * (side - 1) >= cube) {
        --side;
    }
    while (side * side < cube) {
        ++side;
    }
    return side;
}

std::shared_ptr<qic::MemoryImageAccumulator<qic::PixelARGB8>>
ColorLookupTable::makeIdentityLatticeImage(std::int64_t dimension, const qtk::CancellationToken& token) {
    // A dimension of 1 would make the level computation below divide by zero.
    if (dimension < 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::unknownError);
    }
    const auto side = latticeSide(dimension);
    // Sides an accumulator cannot hold are refused before anything is allocated.
    if (!side || *side > (std::int64_t(1) << 31)) {
        throw ImageKitError::makeError(ImageKitErrorKind::outOfMemory);
    }
    const double s = static_cast<double>(*side);
    auto accumulator = qic::MemoryImageAccumulator<qic::PixelARGB8>::make({0, 0, s, s});
    if (!accumulator) {
        throw ImageKitError::makeError(ImageKitErrorKind::outOfMemory);
    }
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(dimension));
    for (std::int64_t i = 0; i < dimension; ++i) {
        // Spreads the steps evenly over 0 to 255 with both ends exact: three points give 0, 128
        // and 255, since 127.5 rounds away from zero.
        levels[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::round(static_cast<double>(i) * 255.0 / static_cast<double>(dimension - 1)));
    }
    accumulator->withUnsafeMutableBuffer(
        [&](qic::PixelARGB8* first, std::int64_t width, std::int64_t height, std::int64_t pixelsPerRow) {
            // The three counters work like an odometer with red turning fastest, then green, then
            // blue, and they carry on across row ends. A colour is thus identified only by its
            // pixel's position, which fromLattice relies on when it reads pixels back.
            std::int64_t r = 0, g = 0, b = 0;
            for (std::int64_t y = 0; y < height; ++y) {
                // Rows are pixelsPerRow apart, which need not equal the visible width.
                qic::PixelARGB8* row = first + y * pixelsPerRow;
                for (std::int64_t x = 0; x < width; ++x) {
                    row[x] = qic::PixelARGB8::fromComponents(levels[static_cast<std::size_t>(r)],
                                                             levels[static_cast<std::size_t>(g)],
                                                             levels[static_cast<std::size_t>(b)], 255);
                    if (++r == dimension) {
                        r = 0;
                        if (++g == dimension) {
                            g = 0;
                            if (++b == dimension) {
                                // Wrapping blue restarts the sequence, so the spare pixels get
                                // valid colours. With dimension 2 the image is 3 by 3, and the
                                // ninth pixel repeats black.
                                b = 0;
                            }
                        }
                    }
                }
                token.checkCancellation();
            }
        });
    return accumulator;
}

ColorLookupTable ColorLookupTable::fromLattice(const ci::Image& latticeImage, std::int64_t dimension,
                                               std::string_view title, std::string_view copyright,
                                               const qtk::CancellationToken& token) {
    // latticeSide also proves that dimension³ fits in 64 bits, which the unchecked product further
    // down needs.
    const auto side = dimension >= 2 ? latticeSide(dimension) : std::nullopt;
    if (!side || *side > (std::int64_t(1) << 31)) {
        throw ImageKitError::makeError(ImageKitErrorKind::unknownError);
    }
    const double s = static_cast<double>(*side);
    const cg::Rect lattice{0, 0, s, s};
    // The extent must match in origin as well as size. Reading goes by pixel position, so a
    // shifted or scaled image would assign colours to the wrong lattice points.
    if (latticeImage.extent() != lattice) {
        throw ImageKitError::makeError(ImageKitErrorKind::unknownError);
    }
    auto accumulator = qic::MemoryImageAccumulator<qic::PixelARGB8>::make(lattice);
    if (!accumulator) {
        throw ImageKitError::makeError(ImageKitErrorKind::outOfMemory);
    }
    accumulator->setImage(latticeImage, lattice);

    // "%0.6f" of every byte over 255, made once: each row is then three copies.
    static const std::array<std::array<char, 8>, 256> decimals = [] {
        std::array<std::array<char, 8>, 256> table{};
        for (int v = 0; v < 256; ++v) {
            char text[16];
            std::snprintf(text, sizeof text, "%0.6f", static_cast<double>(static_cast<float>(v) / 255.0f));
            // A value from 0 to 1 with six decimals is exactly eight characters, so the
            // terminating zero is left out. Byte 128 becomes "0.501961", seven digits, which
            // shortDecimal can read back on its quick path.
            std::copy_n(text, 8, table[static_cast<std::size_t>(v)].begin());
        }
        return table;
    }();

    const std::int64_t points = dimension * dimension * dimension;
    std::string text;
    const std::string printableCopyright = printableASCII(copyright);
    const std::string printableTitle = printableASCII(title);
    text += "#Created by: " + qtk::softwareNameAndVersion() + " " + std::string(kMakerWebAddress) + "\n";
    if (!printableCopyright.empty()) {
        text += "#Copyright: " + printableCopyright + "\n";
    }
    text += "\n";
    if (!printableTitle.empty()) {
        text += "TITLE \"" + printableTitle + "\"\n\n";
    }
    text += "LUT_3D_SIZE " + std::to_string(dimension) + "\n\n";
    // The rows are written straight into the file's bytes: at 256 points per axis the text
    // is some 450 MB, too much to hold twice.
    constexpr std::size_t rowLength = 27; // "0.000000 0.000000 0.000000\n"
    // Not zero-filled first: every byte is written below.
    const std::size_t size = text.size() + static_cast<std::size_t>(points) * rowLength;
    const std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    std::copy(text.begin(), text.end(), bytes.get());
    accumulator->withUnsafeBuffer(
        [&](const qic::PixelARGB8* first, std::int64_t width, std::int64_t, std::int64_t pixelsPerRow) {
            std::uint8_t* out = bytes.get() + text.size();
            for (std::int64_t i = 0; i < points; ++i) {
                // Turns the running point number into row and column, using the visible width for
                // both and the row stride for the address. The loop stops at dimension³, so spare
                // pixels at the end of the lattice are not read.
                const qic::PixelARGB8& p = first[(i / width) * pixelsPerRow + i % width];
                const auto put = [&](std::uint8_t v, char end) {
                    out = std::copy_n(decimals[v].begin(), 8, out);
                    *out++ = static_cast<std::uint8_t>(end);
                };
                put(p.redComponent, ' ');
                put(p.greenComponent, ' ');
                put(p.blueComponent, '\n');
                token.checkCancellation();
            }
        });
    // Parsing the text just written, instead of storing the pixel values directly, gives the table
    // the same six-decimal points that reading this file's bytes gives.
    return ColorLookupTable(fnd::plist::Data(bytes, std::span<const std::uint8_t>(bytes.get(), size)),
                            std::string(title) + ".cube", std::string(cube3DLUTType), token);
}

bool operator==(const ColorLookupTable& a, const ColorLookupTable& b) {
    // By bytes, so that two tables holding the same NaN rows are equal.
    const bool samePoints = a.m_data == b.m_data ||
                            (a.m_data && b.m_data && a.m_data->size() == b.m_data->size() &&
                             std::memcmp(a.m_data->data(), b.m_data->data(), a.m_data->size() * sizeof(float)) == 0);
    return a.m_title == b.m_title && a.m_copyright == b.m_copyright && a.m_dimension == b.m_dimension && samePoints &&
           a.m_originalFileData == b.m_originalFileData && a.m_originalFileName == b.m_originalFileName &&
           a.m_originalFileType == b.m_originalFileType;
}

namespace {

// Blanks, line breaks and double quotes around a .look value: ASCII whitespace, and the
// next line, no-break space and line and paragraph separators in their UTF-8 forms.
std::string_view lookTrimmed(std::string_view text) {
    // Returns how many bytes to cut at that end, 0 meaning stop. From the end the whole sequence
    // is matched, because a final 0xA0 byte alone may belong to another character, such as "à" (C3
    // A0).
    const auto trimmedAt = [&](std::size_t i, bool fromEnd) -> std::size_t {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == ' ' || (c >= 0x09 && c <= 0x0D)) {
            return 1;
        }
        static constexpr std::array<std::string_view, 4> wide{"\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9"};
        for (const auto w : wide) {
            if (fromEnd ? text.substr(0, i + 1).ends_with(w) : text.substr(i).starts_with(w)) {
                return w.size();
            }
        }
        return 0;
    };
    while (!text.empty()) {
        const std::size_t n = trimmedAt(0, false);
        if (n == 0) {
            break;
        }
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        const std::size_t n = trimmedAt(text.size() - 1, true);
        if (n == 0) {
            break;
        }
        text.remove_suffix(n);
    }
    return text;
}

// Every character but a hex digit is dropped; an odd number of digits left is no data.
std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // Holds the first digit of a pair until the second arrives; -1 means none is waiting. Since
    // skipped characters leave it alone, a pair may be split by a line break: "0A 1\nB" gives 0x0A
    // and 0x1B.
    int high = -1;
    for (const char c : text) {
        const int digit = qtk::hexDigit(c);
        if (digit < 0) {
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) {
        return std::nullopt;
    }
    return bytes;
}

// Collects the two values of a .look file, at exactly these element paths (case matters).
class LookXMLParserDelegate final : public fnd::XMLParserDelegate {
public:
    std::optional<std::string> lutSize;
    std::optional<std::string> lutHexData;

    void didStartElement(std::string_view name) override { m_path.emplace_back(name); }
    void foundCharacters(std::string_view text) override {
        if (isAt("size")) {
            lutSize = std::string(lookTrimmed(text));
        } else if (isAt("data")) {
            // Appended in place: text split by comments or CDATA arrives in many pieces.
            if (!lutHexData) {
                lutHexData.emplace();
            }
            // Trimming waits until the element ends, as blanks at the edge of one piece may lie in
            // the middle of the whole value.
            lutHexData->append(text);
        }
    }
    void didEndElement(std::string_view) override {
        // The test has to run before the pop, while the closing element is still the last entry of
        // the path.
        if (isAt("data") && lutHexData) {
            const std::string_view trimmed = lookTrimmed(*lutHexData);
            *lutHexData = std::string(trimmed);
        }
        if (!m_path.empty()) {
            m_path.pop_back();
        }
    }

private:
    [[nodiscard]] bool isAt(std::string_view leaf) const {
        // The exact depth matters: text inside a child element of data has a path of four names
        // and is not collected.
        return m_path.size() == 3 && m_path[0] == "look" && m_path[1] == "LUT" && m_path[2] == leaf;
    }
    std::vector<std::string> m_path;
};

} // namespace

void ColorLookupTable::readLook() {
    LookXMLParserDelegate look;
    if (!fnd::parseXML(m_originalFileData.bytes(), look) || !look.lutSize || !look.lutHexData) {
        incompatible();
    }
    // The size is bounded before the hex text is decoded, so a bad size costs no conversion.
    const auto n = decimalInteger<std::int64_t>(*look.lutSize);
    if (!n || *n < 2 || *n > 256) {
        incompatible();
    }
    const auto raw = bytesFromHex(*look.lutHexData);
    // One point is three 4-byte floats. A side of 2 therefore needs 96 bytes, or 192 hex digits; a
    // whole number of points that does not fit the side is left for setPoints to refuse.
    if (!raw || raw->size() % 12 != 0) {
        incompatible();
    }
    Points points;
    points.reserve(raw->size() / 3 + raw->size() / 12);
    for (std::size_t at = 0; at < raw->size(); at += 12) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint8_t* b = raw->data() + at + 4 * k;
            // The bytes are stored lowest first and put together by shifts, so the result does not
            // depend on the machine's byte order: 00 00 80 3F gives 0x3F800000, which is 1.0.
            const std::uint32_t bits =
                std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
            float value = 0;
            // Copying the bits avoids the undefined behaviour of reading an integer through a
            // float pointer. Any bit pattern is accepted, NaN included, which is why operator==
            // compares bytes.
            std::memcpy(&value, &bits, sizeof value);
            points.push_back(value);
        }
        points.push_back(1.0f);
    }
    setPoints(std::move(points), *n);
}

void ColorLookupTable::copyPointsBlueFastest(std::span<float> destination, const qtk::CancellationToken& token) const {
    const std::size_t pointCount = m_data ? m_data->size() / 4 : 0;
    // The destination must hold exactly three floats a point; a larger buffer is refused too.
    // Without points only an empty destination passes.
    if (destination.size() != pointCount * 3) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    if (pointCount == 0) {
        return;
    }
    const auto n = static_cast<std::size_t>(m_dimension);
    const float* points = m_data->data();
    for (std::size_t b = 0; b < n; ++b) {
        for (std::size_t g = 0; g < n; ++g) {
            for (std::size_t r = 0; r < n; ++r) {
                // The stored order is taken as red fastest, so swapping the weights of r and b
                // gives the new place. With n = 2, the point r=1, g=0, b=0 moves from point 1
                // (float 4) to point 4 (float 12).
                const float* from = points + 4 * (b * n * n + g * n + r);
                float* to = destination.data() + 3 * (r * n * n + g * n + b);
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
        // Checked once per blue plane, outside the inner loops. If it throws, the destination is
        // left partly filled and must not be used.
        token.checkCancellation();
    }
}

} // namespace qik
