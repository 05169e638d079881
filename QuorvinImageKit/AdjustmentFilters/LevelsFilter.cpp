#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter_p.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/ImageOperations/CustomGamma.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qik {

namespace {

using ChannelLevels = LevelsFilter::ChannelLevels;

constexpr std::string_view kShadowDetailKey = "Preserve Shadow Detail";
constexpr std::array<FilterParameter, 1> levelsParameters{{
    {.key = "isPreservingShadowDetail",
     .type = FilterParameter::Type::toggle,
     .defaultValue = 1,
     .codingKey = kShadowDetailKey,
     .presetKey = kShadowDetailKey,
     .title = "Preserve Shadow Detail"},
}};
constexpr std::string_view kLevelsGrayEntry = "Neutral Point";
constexpr std::array<std::string_view, 4> kLevelsRecordKeys{"RGB Levels", "Red Levels", "Green Levels", "Blue Levels"};
constexpr std::array<std::string_view, 4> kLevelsPresetPrefixes{"RGB", "Red", "Green", "Blue"};
constexpr std::array<LevelsChannel, 4> kAllChannels{LevelsChannel::rgb, LevelsChannel::red, LevelsChannel::green,
                                                    LevelsChannel::blue};
constexpr std::array<LevelsChannel, 3> kColorChannels{LevelsChannel::red, LevelsChannel::green, LevelsChannel::blue};
constexpr double kMinGamma = 0.01;
constexpr double kMaxGamma = 9.99;

// The record's fields with their keyed names, preset suffixes and preset limits.
struct LevelsField {
    double ChannelLevels::*member;
    std::string_view key;
    std::string_view presetSuffix;
    double identity;
    double low;
    double high;
};
constexpr std::array<LevelsField, 5> kLevelsFields{{
    {&ChannelLevels::inputLow, "Input Low", "Input Low", 0, 0, LevelsFilter::largestInputLow},
    {&ChannelLevels::inputGamma, "Input Gamma", "Input Gamma", 1, kMinGamma, kMaxGamma},
    {&ChannelLevels::inputHigh, "Input High", "Input High", 1, LevelsFilter::leastInputHigh, 1},
    {&ChannelLevels::outputLow, "Output Low", "Output Low", 0, 0, 1},
    {&ChannelLevels::outputHigh, "Output High", "Output High", 1, 0, 1},
}};

double forward(double x, double g, double a0) {
    return qic::applyingCustomGamma<double>(x, a0, g, qic::GammaDirection::forward);
}
double inverse(double y, double g, double a0) {
    return qic::applyingCustomGamma<double>(y, a0, g, qic::GammaDirection::inverse);
}

double limited(double v, double low, double high) { return std::min(std::max(v, low), high); }

// Truncation toward zero of value × scale. The gamma's ×100 is first rounded to nine
// decimals so that a value such as 0.29 writes 29 and reads back as itself.
std::int64_t truncatedLevel(double value) { return static_cast<std::int64_t>(std::trunc(value * 255)); }
std::int64_t truncatedGamma(double gamma) {
    return static_cast<std::int64_t>(std::trunc(std::round(gamma * 100 * 1e9) / 1e9));
}

ci::Image levelsColorMatrix(const ci::Image& image, std::array<double, 3> scale, std::array<double, 3> bias) {
    return image.applyingFilter("CIColorMatrix",
                                {{std::string(ci::kInputRVectorKey), ci::Vector{scale[0], 0, 0, 0}},
                                 {std::string(ci::kInputGVectorKey), ci::Vector{0, scale[1], 0, 0}},
                                 {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, scale[2], 0}},
                                 {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                 {std::string(ci::kInputBiasVectorKey), ci::Vector{bias[0], bias[1], bias[2], 0}}});
}

// One stage: the input range, the gamma, the clamp and the output range, with each colour
// channel's own record.
ci::Image applyingStage(const ci::Image& input, const std::array<const ChannelLevels*, 3>& records,
                        double transitionPoint) {
    ci::Image image = input;
    const auto every = [&](auto predicate) {
        return std::all_of(records.begin(), records.end(), [&](const ChannelLevels* r) { return predicate(*r); });
    };
    if (!every([](const ChannelLevels& r) { return r.inputLow == 0 && r.inputHigh == 1; })) {
        std::array<double, 3> scale{}, bias{};
        for (std::size_t c = 0; c < 3; ++c) {
            const double range = records[c]->inputHigh - records[c]->inputLow;
            scale[c] = range > 0 ? 1 / range : 1;
            bias[c] = -scale[c] * records[c]->inputLow;
        }
        image = levelsColorMatrix(image, scale, bias);
    }
    if (!every([](const ChannelLevels& r) { return r.inputGamma == 1; })) {
        image = qic::applyingCustomGamma(
            image, ci::Vector{records[0]->inputGamma, records[1]->inputGamma, records[2]->inputGamma, 1},
            transitionPoint, qic::GammaDirection::inverse);
    }
    image = image.applyingFilter("CIColorClamp", {{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                                                  {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}});
    if (!every([](const ChannelLevels& r) { return r.outputLow == 0 && r.outputHigh == 1; })) {
        std::array<double, 3> scale{}, bias{};
        for (std::size_t c = 0; c < 3; ++c) {
            scale[c] = records[c]->outputHigh - records[c]->outputLow;
            bias[c] = records[c]->outputLow;
        }
        image = levelsColorMatrix(image, scale, bias);
    }
    return image;
}

// One record with its gamma curve's slope and offset, worked out once for all the levels it
// is applied to.
struct LevelsStage {
    ChannelLevels record;
    double transitionPoint;
    qic::CustomGammaCoefficients gamma;
};
LevelsStage levelsStage(const ChannelLevels& record, double transitionPoint) {
    return {record, transitionPoint, qic::customGammaCoefficients(record.inputGamma, transitionPoint)};
}

// The stage of one record on one straight component, in double: what applyingStage does to
// it (the inverse curve as applyingCustomGamma computes it). The composed stages are
// tabulated from this.
double levelsStageValue(const LevelsStage& stage, double x) {
    const ChannelLevels& r = stage.record;
    if (r.inputLow != 0 || r.inputHigh != 1) {
        const double range = r.inputHigh - r.inputLow;
        const double scale = range > 0 ? 1 / range : 1;
        x = scale * x - scale * r.inputLow;
    }
    if (r.inputGamma != 1) {
        const auto [slope, offset] = stage.gamma;
        x = x <= stage.transitionPoint * slope ? x / slope : std::pow((offset + x) / (offset + 1), 1 / r.inputGamma);
    }
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    if (r.outputLow != 0 || r.outputHigh != 1) {
        x = (r.outputHigh - r.outputLow) * x + r.outputLow;
    }
    return x;
}

// Entries at every 16-bit level, so that 8- and 16-bit colours read an entry exactly (k/255
// is 257k/65535) and any other level lies within 1/65535 of two.
constexpr std::size_t kLevelsTableSize = 65536;

// Where the composed records bend faster than linear steps between entries follow (a
// power's steep start, a clamp's corner), a level between entries is computed exactly: its
// interval's first entry is stored negated (entries are never below 0), a mark tested with
// the sign bit. The second difference h²·f'' is eight times the error a step would make.
constexpr double kLevelsBendLimit = 8e-5;

// The composed records of one channel at every entry, as native-order floats.
void appendLevelsTable(std::vector<std::byte>& bytes, const ChannelLevels& channel, const ChannelLevels& composite,
                       double transitionPoint) {
    const LevelsStage first = levelsStage(channel, transitionPoint), second = levelsStage(composite, transitionPoint);
    std::vector<double> values(kLevelsTableSize);
    for (std::size_t i = 0; i < kLevelsTableSize; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(kLevelsTableSize - 1);
        values[i] = levelsStageValue(second, levelsStageValue(first, x));
    }
    const auto bend = [&](std::size_t i) {
        return i == 0 || i + 1 >= kLevelsTableSize ? 0.0 : std::abs(values[i - 1] - 2 * values[i] + values[i + 1]);
    };
    const std::size_t start = bytes.size();
    bytes.resize(start + kLevelsTableSize * sizeof(float));
    for (std::size_t i = 0; i < kLevelsTableSize; ++i) {
        const bool bent = i + 1 < kLevelsTableSize && std::max(bend(i), bend(i + 1)) > kLevelsBendLimit;
        const auto v = static_cast<float>(bent ? -values[i] : values[i]);
        std::memcpy(bytes.data() + start + i * sizeof(float), &v, sizeof(float));
    }
}

float levelsEntry(const std::byte* table, std::size_t i) {
    float v;
    std::memcpy(&v, table + i * sizeof(float), sizeof(float));
    return v;
}

// The records the kernel computes marked intervals from: the transition point, then the
// composite's and each colour channel's five values.
std::vector<double> levelsRecordData(double transitionPoint, const std::array<ChannelLevels, 4>& records) {
    std::vector<double> data{transitionPoint};
    for (const ChannelLevels& r : records) {
        data.insert(data.end(), {r.inputLow, r.inputGamma, r.inputHigh, r.outputLow, r.outputHigh});
    }
    return data;
}

ChannelLevels levelsRecordAt(std::span<const std::byte> data, std::size_t index) {
    std::array<double, 5> v{};
    std::memcpy(v.data(), data.data() + (1 + 5 * index) * sizeof(double), sizeof(v));
    return {v[0], v[1], v[2], v[3], v[4]};
}

constexpr std::size_t kLevelsTableBytes = kLevelsTableSize * sizeof(float);
// The transition point and four records of five values (levelsRecordData).
constexpr std::size_t kLevelsRecordBytes = (1 + 4 * 5) * sizeof(double);

// A row's tables, and the composed records for the levels in marked intervals, worked out
// from the record data when a row first meets one (most rows meet none, and the records'
// gamma coefficients cost powers).
class LevelsRowTables {
public:
    LevelsRowTables(std::span<const std::byte> tables, std::span<const std::byte> records)
        : m_base(tables.data()), m_stride(tables.size() >= 3 * kLevelsTableBytes ? kLevelsTableSize : 0),
          m_records(records) {}
    [[nodiscard]] const std::byte* table(std::size_t k) const { return m_base + k * m_stride * sizeof(float); }
    // Entries from one channel's table to the next: 0 when the three share one.
    [[nodiscard]] std::size_t stride() const { return m_stride; }
    [[nodiscard]] double exact(std::size_t k, double level) {
        if (!m_stages) {
            double transitionPoint = 0;
            std::memcpy(&transitionPoint, m_records.data(), sizeof(double));
            m_stages.emplace();
            for (std::size_t r = 0; r < 4; ++r) {
                (*m_stages)[r] = levelsStage(levelsRecordAt(m_records, r), transitionPoint);
            }
        }
        return levelsStageValue((*m_stages)[0], levelsStageValue((*m_stages)[1 + k], level));
    }

private:
    const std::byte* m_base;
    std::size_t m_stride;
    std::span<const std::byte> m_records;
    std::optional<std::array<LevelsStage, 4>> m_stages;
};

// The stages' clamp and both records on one pixel: alpha into 0...1 (a pixel without alpha
// comes out clear), then each straight level, clamped into 0...1, read from its channel's
// table (linear between entries, or computed in a marked interval) and premultiplied again.
void levelsTablePixel(LevelsRowTables& tables, const float* p, float* o) {
    const float a = p[3];
    if (!(a > 0)) {
        o[0] = o[1] = o[2] = o[3] = 0;
        return;
    }
    constexpr auto last = static_cast<float>(kLevelsTableSize - 1);
    const float alpha = std::min(a, 1.0f);
    float c[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const float level = std::isnan(p[k] / a) ? 0.0f : std::clamp(p[k] / a, 0.0f, 1.0f);
        const float position = level * last;
        const auto j = std::min(static_cast<std::size_t>(position), kLevelsTableSize - 2);
        const float e0 = levelsEntry(tables.table(k), j);
        float v = 0;
        if (std::signbit(e0)) {
            v = static_cast<float>(tables.exact(k, static_cast<double>(level)));
        } else {
            const float e1 = std::abs(levelsEntry(tables.table(k), j + 1));
            v = e0 + (e1 - e0) * (position - static_cast<float>(j));
        }
        c[k] = v * alpha;
    }
    o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = alpha;
}

#if defined(__x86_64__)
// Two pixels a vector, levelsTablePixel's operations in the same order in every lane (AVX2
// alone does not fuse multiply and add), the tables read by gathers; a pair with a level in
// a marked interval goes through the one-pixel form. Returns the first pixel left.
[[gnu::target("avx2")]] std::int64_t levelsTableEight(LevelsRowTables& tables, const ci::ColorKernelRow& row) {
    const auto* base = reinterpret_cast<const float*>(tables.table(0));
    const auto s = static_cast<int>(tables.stride());
    // Each colour lane reads its channel's table; the alpha lanes read the first and are not used.
    const __m256i channelOffsets = _mm256_setr_epi32(0, s, 2 * s, 0, 0, s, 2 * s, 0);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 last = _mm256_set1_ps(static_cast<float>(kLevelsTableSize - 1));
    const __m256i lastStart = _mm256_set1_epi32(static_cast<int>(kLevelsTableSize - 2));
    const __m256i next = _mm256_set1_epi32(1);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    constexpr int colourLanes = 0x77;
    constexpr int alphaLanes = 0x88;
    std::int64_t i = 0;
    for (; i + 2 <= row.count; i += 2) {
        const float* p = row.inputs[0] + 4 * i;
        float* o = row.output + 4 * i;
        const __m256 pixels = _mm256_loadu_ps(p);
        const __m256 a = _mm256_permute_ps(pixels, 0xFF);
        const __m256 covered = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
        const __m256 quotient = _mm256_div_ps(pixels, a);
        // NaN reads as 0; max and min keep their second operand on a tie, so −0 stays −0
        // as the one-pixel clamp leaves it.
        const __m256 defined = _mm256_andnot_ps(_mm256_cmp_ps(quotient, quotient, _CMP_UNORD_Q), quotient);
        const __m256 level = _mm256_min_ps(one, _mm256_max_ps(zero, defined));
        const __m256 position = _mm256_mul_ps(level, last);
        const __m256i j = _mm256_min_epi32(_mm256_cvttps_epi32(position), lastStart);
        const __m256i index = _mm256_add_epi32(j, channelOffsets);
        const __m256 e0 = _mm256_i32gather_ps(base, index, 4);
        if ((_mm256_movemask_ps(_mm256_and_ps(e0, covered)) & colourLanes) != 0) {
            levelsTablePixel(tables, p, o);
            levelsTablePixel(tables, p + 4, o + 4);
            continue;
        }
        const __m256 e1 = _mm256_andnot_ps(signBit, _mm256_i32gather_ps(base, _mm256_add_epi32(index, next), 4));
        const __m256 fraction = _mm256_sub_ps(position, _mm256_cvtepi32_ps(j));
        const __m256 v = _mm256_add_ps(e0, _mm256_mul_ps(_mm256_sub_ps(e1, e0), fraction));
        const __m256 alpha = _mm256_min_ps(a, one);
        const __m256 result = _mm256_blend_ps(_mm256_mul_ps(v, alpha), alpha, alphaLanes);
        _mm256_storeu_ps(o, _mm256_and_ps(result, covered));
    }
    return i;
}
#endif

const ci::ColorKernel& levelsTableKernel() {
    static const std::shared_ptr<const ci::ColorKernel> kernel = [] {
        ci::KernelLibrary& kernels = imageKitKernelLibrary();
        kernels.registerColorKernel("levelsTable",
                                    [](const ci::ColorKernelRow& row) { levelsTableRowAt(ci::lanes::widest(), row); });
        return kernels.colorKernel("levelsTable");
    }();
    return *kernel;
}

double levelsComponent(const qic::PixelRGBA32& color, LevelsChannel channel) {
    switch (channel) {
    case LevelsChannel::red:
        return color.red();
    case LevelsChannel::green:
        return color.green();
    case LevelsChannel::blue:
        return color.blue();
    case LevelsChannel::rgb:
        break;
    }
    return 0;
}

} // namespace

std::vector<std::any> levelsTableValues(const std::array<ChannelLevels, 4>& records, double transitionPoint) {
    const ChannelLevels& composite = records[0];
    std::vector<std::byte> tables;
    if (records[1] == records[2] && records[1] == records[3]) {
        appendLevelsTable(tables, records[1], composite, transitionPoint);
    } else {
        for (std::size_t k = 1; k < 4; ++k) {
            appendLevelsTable(tables, records[k], composite, transitionPoint);
        }
    }
    const std::vector<double> data = levelsRecordData(transitionPoint, records);
    std::vector<std::byte> recordBytes(data.size() * sizeof(double));
    std::memcpy(recordBytes.data(), data.data(), recordBytes.size());
    return {std::move(tables), std::move(recordBytes)};
}

// The first data holds one table for all three channels or one for each, the second the
// records (levelsRecordData).
void levelsTableRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row) {
    const std::span<const std::byte> data = row.values.data(0);
    const std::span<const std::byte> recordData = row.values.data(1);
    if (data.size() < kLevelsTableBytes || recordData.size() < kLevelsRecordBytes) {
        std::memcpy(row.output, row.inputs[0], static_cast<std::size_t>(row.count) * 4 * sizeof(float));
        return;
    }
    LevelsRowTables tables(data, recordData);
    std::int64_t first = 0;
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        first = levelsTableEight(tables, row);
    }
#endif
    for (std::int64_t i = first; i < row.count; ++i) {
        levelsTablePixel(tables, row.inputs[0] + 4 * i, row.output + 4 * i);
    }
}

std::optional<LevelsChannel> levelsChannel(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<LevelsChannel>(rawValue);
}

// ---- a record

void ChannelLevels::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    for (const LevelsField& field : kLevelsFields) {
        c.encode(field.key, this->*field.member);
    }
}

ChannelLevels ChannelLevels::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    ChannelLevels levels;
    for (const LevelsField& field : kLevelsFields) {
        const bool gamma = field.member == &ChannelLevels::inputGamma;
        if (auto value = qtk::decodeIfPresent<double>(c, field.key, gamma ? kMinGamma : 0.0, gamma ? kMaxGamma : 1.0)) {
            levels.*field.member = *value;
        }
    }
    return levels;
}

void ChannelLevels::writeLevelsRecord(qio::PSDWriter& writer) const {
    writer.appendInt16(truncatedLevel(inputLow));
    writer.appendInt16(truncatedLevel(inputHigh));
    writer.appendInt16(truncatedLevel(outputLow));
    writer.appendInt16(truncatedLevel(outputHigh));
    writer.appendInt16(truncatedGamma(inputGamma));
}

ChannelLevels ChannelLevels::readLevelsRecord(qio::PSDScanner& scanner) {
    ChannelLevels levels;
    const std::int64_t floor = std::clamp<std::int64_t>(scanner.scanInt16(), 0, 253);
    levels.inputLow = static_cast<double>(floor) / 255;
    // White stays above black (the record's own range): a ceiling at or below the floor
    // would divide by nothing or turn the ramp round.
    levels.inputHigh = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), floor + 1, 255)) / 255;
    levels.outputLow = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), 0, 255)) / 255;
    levels.outputHigh = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), 0, 255)) / 255;
    levels.inputGamma = static_cast<double>(std::clamp<std::int64_t>(scanner.scanInt16(), 10, 999)) / 100;
    return levels;
}

void ChannelLevels::setBlackPoint(double s, double t, double a0) {
    const double u = outputHigh == 0 ? t : t / outputHigh;
    const double v = forward(u, inputGamma, a0);
    const double w = (v * inputHigh - s) / (v - 1);
    if (v == 1 || w >= 0) {
        const double candidate = v == 1 ? largestInputLow : w;
        double low = std::min(candidate, std::nextafter(inputHigh, 0.0));
        low = std::min(low, largestInputLow);
        inputLow = low < 0 ? 0 : low;
        outputLow = 0;
        return;
    }
    const double x = (s - inputLow) / (inputHigh - inputLow);
    const double y = inverse(x, inputGamma, a0);
    const double low = y == 1 ? largestInputLow : (outputHigh * y - t) / (y - 1);
    outputLow = limited(low, 0, 1);
    inputLow = 0;
}

void ChannelLevels::setWhitePoint(double s, double t, double a0) {
    const double u = outputLow == 1 ? t : (t - outputLow) / (1 - outputLow);
    const double v = forward(u, inputGamma, a0);
    if (v == 0) {
        return;
    }
    const double w = ((v - 1) * inputLow + s) / v;
    if (w <= 1) {
        const double high = std::max(w, std::nextafter(inputLow, 2.0));
        inputHigh = std::max(std::min(high, 1.0), leastInputHigh);
        outputHigh = 1;
        return;
    }
    const double x = (s - inputLow) / (inputHigh - inputLow);
    const double y = inverse(x, inputGamma, a0);
    const double high = y == 0 ? leastInputHigh : (outputLow * (y - 1) + t) / y;
    outputHigh = limited(high, 0, 1);
    inputHigh = 1;
}

void ChannelLevels::setGrayPoint(double s, double t, double a0) {
    const double x = (s - inputLow) / (inputHigh - inputLow);
    const double aim = outputLow == 1 ? t : (t - outputLow) / (1 - outputLow);
    double lo = kMinGamma, hi = kMaxGamma;
    for (int evaluations = 0; evaluations < 10000 && lo < hi; ++evaluations) {
        const double gm = (lo + hi) / 2;
        const double y = inverse(x, gm, a0);
        if (y < aim) {
            lo = gm;
        } else {
            hi = gm;
        }
        // NaN (a sample outside a vanished range) ends the search instead of running on.
        if (!(std::abs(y - aim) > 0.001)) {
            break;
        }
    }
    inputGamma = limited(std::round(lo * 100) / 100, kMinGamma, kMaxGamma);
}

// ---- the filter

LevelsFilter::LevelsFilter() : Filter(levelsParameters) {}

std::shared_ptr<LevelsFilter> LevelsFilter::make() {
    auto filter = std::shared_ptr<LevelsFilter>(new LevelsFilter);
    filter->setUpDefaults();
    filter->loadTargetColors();
    filter->finishCreation();
    return filter;
}

ci::Image LevelsFilter::applyingChannelLevels(const ci::Image& input) const {
    return applyingStage(input,
                         {&levels(LevelsChannel::red), &levels(LevelsChannel::green), &levels(LevelsChannel::blue)},
                         transitionPoint());
}

ci::Image LevelsFilter::applyingCompositeLevels(const ci::Image& input) const {
    const ChannelLevels* rgb = &levels(LevelsChannel::rgb);
    return applyingStage(input, {rgb, rgb, rgb}, transitionPoint());
}

ci::Image LevelsFilter::filteredImage(const ci::Image& input) const {
    // Each stage ends in a clamp, and a level below 0 or above 1 comes out as 0 or 1 would,
    // so each component's result is a function of its straight level within 0...1: one
    // lookup per component, as for the curves. Two kinds of record break that and keep the
    // stages: a vanished input range (it scales by 1), and, without a linear segment, a gamma
    // below 1, whose power of a level below 0 may be positive.
    const bool noSegment = transitionPoint() == 0;
    const bool unclamped = std::any_of(m_levels.begin(), m_levels.end(), [noSegment](const ChannelLevels& r) {
        return !(r.inputHigh - r.inputLow > 0) || (noSegment && r.inputGamma < 1);
    });
    if (unclamped) {
        return applyingCompositeLevels(applyingChannelLevels(input));
    }
    std::vector<std::any> arguments = levelsTableValues(m_levels, transitionPoint());
    arguments.insert(arguments.begin(), input);
    return levelsTableKernel().apply(input.extent(), arguments);
}

void LevelsFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    // Panes follow every change, also undo, presets, dropped files and the eyedropper.
    ownSettingDidChange();
}

void LevelsFilter::setLevels(LevelsChannel channel, const ChannelLevels& levels) {
    ChannelLevels& stored = m_levels[static_cast<std::size_t>(channel)];
    if (levels == stored) {
        return;
    }
    const ChannelLevels previous = std::exchange(stored, levels);
    registerSettingUndo([channel, previous](Filter& f) { static_cast<LevelsFilter&>(f).setLevels(channel, previous); });
    changed();
}

void LevelsFilter::setTargetColors(const ToneTargetColors& colors) {
    if (colors == m_targetColors) {
        return;
    }
    m_targetColors = colors;
    saveTargetColors();
}

void LevelsFilter::loadTargetColors() {
    ToneTargetColors colors = m_targetColors;
    colors.load(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName), kLevelsGrayEntry);
    setTargetColors(colors);
}

void LevelsFilter::saveTargetColors() const {
    m_targetColors.save(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName), kLevelsGrayEntry);
}

void LevelsFilter::applySample(const qic::PixelRGBA32& sample) {
    if (m_colorTarget == ToneColorTarget::none) {
        return;
    }
    const double a0 = transitionPoint();
    const qic::PixelRGBA32 grayTarget = neutralizedHue(m_targetColors.gray);
    const qic::PixelRGBA32 graySample = neutralizedHue(sample);
    setLevels(LevelsChannel::rgb, ChannelLevels{});
    for (const LevelsChannel channel : kColorChannels) {
        ChannelLevels record = levels(channel);
        switch (m_colorTarget) {
        case ToneColorTarget::black:
            record.setBlackPoint(levelsComponent(sample, channel), levelsComponent(m_targetColors.black, channel), a0);
            break;
        case ToneColorTarget::gray:
            record.setGrayPoint(levelsComponent(graySample, channel), levelsComponent(grayTarget, channel), a0);
            break;
        case ToneColorTarget::white:
            record.setWhitePoint(levelsComponent(sample, channel), levelsComponent(m_targetColors.white, channel), a0);
            break;
        case ToneColorTarget::none:
            break;
        }
        setLevels(channel, record);
    }
}

fnd::plist::Dictionary LevelsFilter::presetProperties() const {
    fnd::plist::Dictionary properties;
    properties.set(std::string(kShadowDetailKey), isPreservingShadowDetail());
    for (std::size_t r = 0; r < kAllChannels.size(); ++r) {
        for (const LevelsField& field : kLevelsFields) {
            properties.set(std::string(kLevelsPresetPrefixes[r]) + " " + std::string(field.presetSuffix),
                           m_levels[r].*field.member);
        }
    }
    properties.set("Black Point", m_targetColors.black.stringRepresentation());
    properties.set(std::string(kLevelsGrayEntry), m_targetColors.gray.stringRepresentation());
    properties.set("White Point", m_targetColors.white.stringRepresentation());
    return properties;
}

fnd::plist::Dictionary LevelsFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    for (const auto& [key, value] : presetProperties()) {
        properties.set(key, value);
    }
    return properties;
}

void LevelsFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    for (std::size_t r = 0; r < kAllChannels.size(); ++r) {
        for (const LevelsField& field : kLevelsFields) {
            const auto* value =
                properties.find(std::string(kLevelsPresetPrefixes[r]) + " " + std::string(field.presetSuffix));
            const auto number = presetNumber(value);
            // NaN has no place in a record: the "levl" writer needs finite values.
            if (!number || std::isnan(*number)) {
                continue;
            }
            ChannelLevels record = m_levels[r];
            record.*field.member = limited(*number, field.low, field.high);
            setLevels(kAllChannels[r], record);
        }
    }
    ToneTargetColors colors = m_targetColors;
    const auto colorEntry = [&](std::string_view key, qic::PixelRGBA32& color) {
        const auto* value = properties.find(key);
        const std::string* text = value ? value->getIf<std::string>() : nullptr;
        if (const auto parsed = text ? qic::PixelRGBA32::fromStringRepresentation(*text) : std::nullopt) {
            color = *parsed;
        }
    };
    colorEntry("Black Point", colors.black);
    colorEntry(kLevelsGrayEntry, colors.gray);
    colorEntry("White Point", colors.white);
    setTargetColors(colors);
}

void LevelsFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    for (std::size_t r = 0; r < kLevelsRecordKeys.size(); ++r) {
        if (!m_levels[r].isIdentity()) {
            c.encode(kLevelsRecordKeys[r], m_levels[r]);
        }
    }
}

std::shared_ptr<LevelsFilter> LevelsFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    filter->decodeParameters(decoder);
    const auto c = decoder.container();
    for (std::size_t r = 0; r < kLevelsRecordKeys.size(); ++r) {
        if (auto record = c.decodeIfPresent<ChannelLevels>(kLevelsRecordKeys[r])) {
            filter->m_levels[r] = *record;
        }
    }
    return filter;
}

std::shared_ptr<Filter> LevelsFilter::copy() const {
    auto filter = make();
    copySettings(*filter);
    for (const LevelsChannel channel : kAllChannels) {
        filter->setLevels(channel, levels(channel));
    }
    return filter;
}

std::vector<std::uint8_t> LevelsFilter::levelsData() const {
    qio::PSDWriter writer;
    writer.reserve(292);
    writer.appendInt16(2);
    for (const ChannelLevels& record : m_levels) {
        record.writeLevelsRecord(writer);
    }
    for (int i = 0; i < 25; ++i) {
        ChannelLevels{}.writeLevelsRecord(writer);
    }
    return writer.takeData();
}

void LevelsFilter::readLevelsData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    if (scanner.scanInt16() != 2) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    // Read whole before any is applied: a file that ends early leaves the filter as it was.
    std::array<ChannelLevels, kAllChannels.size()> records;
    for (ChannelLevels& record : records) {
        record = ChannelLevels::readLevelsRecord(scanner);
    }
    for (std::size_t r = 0; r < kAllChannels.size(); ++r) {
        setLevels(kAllChannels[r], records[r]);
    }
    // The block's gamma is a plain power: the editors that write it draw no linear segment near
    // black, which with a strong gamma bends the whole curve (up to 26 levels at a gamma of 0.3).
    setPreservingShadowDetail(false);
}

AdjustmentPSDBlocks LevelsFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = levelsData();
    return blocks;
}

void LevelsFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        throw qio::PSDError(qio::PSDErrorCode::readParameterError);
    }
    readLevelsData(found->second);
}

void LevelsFilter::sampleTargetColor(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return;
    }
    if (const auto sample = sampleInputColor(*this, event)) {
        applySample(*sample);
    }
}

FilterCursor LevelsFilter::cursor(const FilterCanvasEvent& event) const {
    return eyedropperCursor(m_colorTarget).value_or(Filter::cursor(event));
}

std::optional<Filter::DraggingInfo> LevelsFilter::mouseDown(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return Filter::mouseDown(event);
    }
    sampleTargetColor(event);
    // A drag goes on sampling.
    return DraggingInfo{event.locationInPage(), std::nullopt, {}};
}

void LevelsFilter::mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) {
    if (m_colorTarget == ToneColorTarget::none) {
        Filter::mouseDragged(event, info);
        return;
    }
    sampleTargetColor(event);
}

} // namespace qik
