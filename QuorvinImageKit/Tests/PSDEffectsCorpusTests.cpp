// The layer effects of files made by other editors survive a save as PSD: reading the saved
// file back gives every layer the same effects, each kind's list in the same order with the
// same settings, and psd-tools, an independent reader, finds in the saved file the effects it
// finds in the original. (That the saved files render as the originals do is the export's corpus test.)
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path corpusRoot = fs::path(QV_CORPUS_DIR) / "psd";
constexpr const char* peerPython = "/usr/bin/python3";

struct EffectsCase {
    const char* file;
};

void PrintTo(const EffectsCase& c, std::ostream* os) { *os << c.file; }

// Nothing is rendered here, so the files whose effects take minutes to draw are cheap.
const EffectsCase kCases[] = {
    {"effect-stroke-gradient.psd"}, {"clipping-mask2.psd"}, {"patterns.psd"}, {"layer_comps.psd"}, {"layer_comps.psb"},
};

void appendPercent(std::string& line, const char* kind, double fraction) {
    char text[64];
    std::snprintf(text, sizeof text, " %s:%d", kind, static_cast<int>(std::lround(fraction * 100)));
    line += text;
}

// One line per layer with effects: its title, then each effect that is switched on as
// kind:opacity in percent (the bevel's highlight opacity), each kind's list in the file's
// order (highest first), the kinds in a fixed order. The lines are sorted: the two readers
// walk the layers differently.
std::vector<std::string> switchedOnEffects(const std::vector<std::shared_ptr<qik::Page>>& pages) {
    std::vector<std::string> lines;
    const auto visit = [&](const auto& self, const qik::GroupLayer& group) -> void {
        for (std::int64_t i = 0; i < group.layerCount(); ++i) {
            const auto layer = group.layer(i);
            const auto& effects = *layer->effects();
            std::string line = layer->title().value_or("");
            const auto list = [&](const char* kind, const auto& effectsOfKind) {
                for (auto it = effectsOfKind.rbegin(); it != effectsOfKind.rend(); ++it) {
                    if ((*it)->isTurnedOn()) {
                        appendPercent(line, kind, (*it)->opacity());
                    }
                }
            };
            const auto overlays = [&](const char* kind, qik::FillGenerator::ContentType type) {
                std::vector<std::shared_ptr<qik::LayerEffects::FillOverlay>> ofType;
                for (const auto& overlay : effects.fillOverlays()) {
                    if (overlay->fillGenerator()->contentType() == type) {
                        ofType.push_back(overlay);
                    }
                }
                list(kind, ofType);
            };
            const auto single = [&](const char* kind, const auto& effect) {
                if (effect && effect->isTurnedOn()) {
                    appendPercent(line, kind, effect->opacity());
                }
            };
            list("DropShadow", effects.dropShadows());
            list("InnerShadow", effects.innerShadows());
            single("OuterGlow", effects.outerGlow());
            single("InnerGlow", effects.innerGlow());
            if (effects.emboss() && effects.emboss()->isTurnedOn()) {
                appendPercent(line, "BevelEmboss", effects.emboss()->highlightOpacity());
            }
            single("Satin", effects.satin());
            overlays("ColorOverlay", qik::FillGenerator::ContentType::color);
            overlays("GradientOverlay", qik::FillGenerator::ContentType::gradient);
            overlays("PatternOverlay", qik::FillGenerator::ContentType::pattern);
            list("Stroke", effects.strokes());
            if (line.find(':') != std::string::npos) {
                lines.push_back(line);
            }
            if (const auto* child = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
                self(self, *child);
            }
        }
    };
    for (const auto& page : pages) {
        visit(visit, *page->rootLayer());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every effect of every layer in the stack's own order: the layer's title and the effect's
// file descriptor.
std::vector<std::pair<std::string, std::shared_ptr<qio::PSDDescriptor>>>
effectDescriptors(const std::vector<std::shared_ptr<qik::Page>>& pages) {
    std::vector<std::pair<std::string, std::shared_ptr<qio::PSDDescriptor>>> result;
    const auto visit = [&](const auto& self, const qik::GroupLayer& group) -> void {
        for (std::int64_t i = 0; i < group.layerCount(); ++i) {
            const auto layer = group.layer(i);
            for (const auto& effect : layer->effects()->allEffects()) {
                result.emplace_back(layer->title().value_or("") + " " + effect->name(), effect->psdDescriptor());
            }
            if (const auto* child = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
                self(self, *child);
            }
        }
    };
    for (const auto& page : pages) {
        visit(visit, *page->rootLayer());
    }
    return result;
}

bool sameDescriptor(const qio::PSDDescriptor& a, const qio::PSDDescriptor& b);

// Numbers to within rounding: an angle made from a gradient's end points and back may move
// in its last digits.
bool sameValue(const qio::PSDDescriptorPropertyValue& a, const qio::PSDDescriptorPropertyValue& b) {
    const auto close = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(x)); };
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* x = a.as<double>()) {
        return close(*x, *b.as<double>());
    }
    if (const auto* x = a.as<qio::PSDUnitFloat>()) {
        return x->unit == b.as<qio::PSDUnitFloat>()->unit && close(x->value, b.as<qio::PSDUnitFloat>()->value);
    }
    if (const auto* x = a.as<std::shared_ptr<qio::PSDDescriptor>>()) {
        const auto& y = *b.as<std::shared_ptr<qio::PSDDescriptor>>();
        return *x && y && sameDescriptor(**x, *y);
    }
    if (const auto* x = a.as<qio::PSDDescriptorList>()) {
        const auto& y = *b.as<qio::PSDDescriptorList>();
        return x->size() == y.size() && std::equal(x->begin(), x->end(), y.begin(), sameValue);
    }
    return static_cast<const qio::PSDDescriptorValueStorage&>(a) ==
           static_cast<const qio::PSDDescriptorValueStorage&>(b);
}

bool sameDescriptor(const qio::PSDDescriptor& a, const qio::PSDDescriptor& b) {
    return a.classID == b.classID && a.size() == b.size() &&
           std::equal(a.properties().begin(), a.properties().end(), b.properties().begin(),
                      [](const auto& x, const auto& y) { return x.first == y.first && sameValue(x.second, y.second); });
}

// The same lines as psd-tools makes them from the saved file; empty when it cannot run.
std::vector<std::string> peerEffects(const fs::path& path) {
    const std::string script =
        "import sys\n"
        "from psd_tools import PSDImage\n"
        "kinds = ['DropShadow', 'InnerShadow', 'OuterGlow', 'InnerGlow', 'BevelEmboss', 'Satin',\n"
        "         'ColorOverlay', 'GradientOverlay', 'PatternOverlay', 'Stroke']\n"
        "lines = []\n"
        "for layer in PSDImage.open(sys.argv[1]).descendants():\n"
        "    found = [(type(e).__name__, e.value.get(b'Opct', e.value.get(b'hglO'))) for e in layer.effects]\n"
        "    found.sort(key=lambda f: kinds.index(f[0]))\n"
        "    if found: lines.append(layer.name + ''.join(' %s:%d' % (k, round(float(o))) for k, o in found))\n"
        "print('ok')\n"
        "for line in sorted(lines): print(line)\n";
    setenv("QV_SCRIPT", script.c_str(), 1);
    const std::string command = std::string(peerPython) + " -c \"$QV_SCRIPT\" '" + path.string() + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        pclose(pipe);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

bool peerAvailable() {
    return fs::exists(peerPython) &&
           std::system((std::string(peerPython) + " -c 'import psd_tools' 2>/dev/null").c_str()) == 0;
}

class PSDEffectsCorpusTest : public testing::TestWithParam<EffectsCase> {};

TEST_P(PSDEffectsCorpusTest, SavedEffectsReadBackAndAnIndependentReaderFindsThem) {
    const EffectsCase& c = GetParam();
    const fs::path path = corpusRoot / c.file;
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no corpus at " << corpusRoot;
    }
    const auto pages = qik::pagesFromPSD(qio::PSDWrapper(qiktest::readFile(path)));
    const auto expected = switchedOnEffects(pages);
    ASSERT_FALSE(expected.empty()) << "the file's effects were not read";

    const std::vector<std::uint8_t> bytes = qik::psdData(pages, c.file == std::string_view("layer_comps.psb"));
    const auto reread = qik::pagesFromPSD(qio::PSDWrapper(bytes));
    EXPECT_EQ(switchedOnEffects(reread), expected);
    const auto before = effectDescriptors(pages);
    const auto after = effectDescriptors(reread);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_TRUE(sameDescriptor(*after[i].second, *before[i].second)) << before[i].first << ": its settings changed";
    }

    if (!peerAvailable()) {
        GTEST_SKIP() << "psd-tools is not installed";
    }
    const fs::path saved = fs::temp_directory_path() /
                           ("qv-psd-effects-" + std::to_string(::getpid()) + fs::path(c.file).extension().string());
    std::ofstream(saved, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto found = peerEffects(saved);
    fs::remove(saved);
    ASSERT_FALSE(found.empty());
    ASSERT_EQ(found.front(), "ok") << "psd-tools does not read the saved file";
    found.erase(found.begin());
    // What the model cannot make (a noise gradient stroke) is not in `expected`, but the
    // saved file keeps it: psd-tools finds in it what it finds in the original.
    auto original = peerEffects(path);
    ASSERT_FALSE(original.empty());
    original.erase(original.begin());
    EXPECT_EQ(found, original);
    EXPECT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(Corpus, PSDEffectsCorpusTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EffectsCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
