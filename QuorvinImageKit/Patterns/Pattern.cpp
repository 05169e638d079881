#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"

namespace qik {

BitmapPattern::BitmapPattern(std::string identifier, std::string localizedName, qic::AnyPixelBuffer bitmap)
    : m_identifier(std::move(identifier)), m_localizedName(std::move(localizedName)), m_bitmap(std::move(bitmap)) {}

ci::Image BitmapPattern::image() const {
    return m_bitmap->image().applyingFilter("CIAffineTile",
                                            {{std::string(ci::kInputTransformKey), cg::AffineTransform::identity()}});
}

void BitmapPattern::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kIdentifierKey, m_identifier);
    c.encode("Name", m_localizedName);
    c.encode("Pixel Buffer", m_bitmap);
}

std::shared_ptr<BitmapPattern> BitmapPattern::decode(const fnd::Decoder& decoder) {
    auto c = decoder.container();
    auto identifier = c.decode<std::string>(kIdentifierKey);
    auto name = c.decode<std::string>("Name");
    const auto bitmap = c.decode<qic::PixelBufferDecoder>("Pixel Buffer").pixelBuffer();
    if (bitmap->size().width < 1 || bitmap->size().height < 1) {
        throw c.dataCorruptedError("Pixel Buffer", "A pattern tile must hold at least one pixel.");
    }
    return std::make_shared<BitmapPattern>(std::move(identifier), std::move(name), bitmap);
}

std::vector<std::shared_ptr<Pattern>> patterns(const std::vector<PatternGroup>& groups) {
    std::vector<std::shared_ptr<Pattern>> all;
    for (const auto& group : groups) {
        all.insert(all.end(), group.patterns.begin(), group.patterns.end());
    }
    return all;
}

namespace {

// A two-colour checkerboard tile of `cell` pixels per square.
std::shared_ptr<Pattern> checkerPattern(std::string identifier, std::string name, ci::Color a, ci::Color b,
                                        double cell) {
    const double side = 2 * cell;
    ci::Image tile = ci::Image::constant(a).cropped({0, 0, side, side});
    tile = ci::Image::constant(b).cropped({0, 0, cell, cell}).compositedOver(tile);
    tile = ci::Image::constant(b).cropped({cell, cell, cell, cell}).compositedOver(tile);
    auto bitmap = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, tile, {0, 0, side, side}, name);
    return std::make_shared<BitmapPattern>(std::move(identifier), std::move(name), std::move(bitmap));
}

} // namespace

PatternManager::PatternManager() {
    PatternGroup builtin{"Basic", {}};
    builtin.patterns.push_back(
        checkerPattern("com.quorvin-it.pattern.checkerboard", "Checkerboard", {1, 1, 1, 1}, {0.8, 0.8, 0.8, 1}, 8));
    builtin.patterns.push_back(checkerPattern("com.quorvin-it.pattern.dark-checkerboard", "Dark Checkerboard",
                                              {0.25, 0.25, 0.25, 1}, {0, 0, 0, 1}, 4));
    m_groups.push_back(std::move(builtin));
}

PatternManager& PatternManager::shared() {
    static PatternManager manager;
    return manager;
}

std::shared_ptr<Pattern> PatternManager::defaultPattern() const { return m_groups.front().patterns.front(); }

} // namespace qik
