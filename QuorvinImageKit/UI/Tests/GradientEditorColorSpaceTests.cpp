// The gradient editor of each pane that hosts one shows the document's colours: the pane hands
// it the page's colour space and depth, and the bar and the colour stops draw through that
// space, so that in a wide-gamut document they show the converted colour, not the levels as
// device RGB would.
#include "QuorvinImageKit/UI/Adjustments/GradientMapViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"
#include "QuorvinImageKit/UI/Effects/EffectSettingsPanes.hpp"
#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qik::ui::ColorGradientEditor;

// A pane made for a page, shown in a window of its own; `editor` is its gradient editor. What
// the pane edits outlives the window, and a pane held apart from its view goes before it.
struct GradientHost {
    // Members are destroyed from the last to the first, which gives the order described above:
    // pane, window, then this. Reordering them would break it. A shared_ptr<void> still deletes
    // the object as the type it was made with.
    std::shared_ptr<void> edited;
    QWidget window;
    std::shared_ptr<void> pane;
    // Belongs to the pane's widgets, not to the host. It stays null until a maker fills it in,
    // which the test checks before use.
    ColorGradientEditor* editor = nullptr;
};

// Adding the view to the window's layout makes it a child of the window, which then deletes it.
// That is what frees the panes made with plain `new` below. The size is set before showing, so the
// editor is laid out with room to be drawn.
void placeGradientHost(GradientHost& host, QWidget* view) {
    auto* column = new QVBoxLayout(&host.window);
    column->addWidget(view);
    host.window.resize(420, 640);
    host.window.show();
}

// The registered pane of the filter's kind, shown.
template <typename Pane>
void showGradientFilterPane(GradientHost& host, const std::shared_ptr<qik::Filter>& filter) {
    // Finds a pane only if its kind has been registered, so each caller registers first. The cast
    // also fails when another kind of pane is registered for the filter.
    const auto pane = std::dynamic_pointer_cast<Pane>(qik::ui::makeViewController(filter));
    // Leaves only this function when it fails; ASSERT_NO_FATAL_FAILURE around the maker is what
    // stops the test before it reads an empty host.
    ASSERT_TRUE(pane);
    placeGradientHost(host, pane->view());
    pane->update();
    host.editor = pane->ui().gradientEditor;
    host.edited = filter;
    host.pane = pane;
}

// The widest gap between two colours' channels, in 8-bit levels.
int gradientHostLevelGap(const QColor& a, const QColor& b) {
    // The largest single difference, not the sum: (115, 158, 97) against (110, 158, 99) gives 5.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

std::string describeGradientHostColor(const QColor& c) {
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

// Runs each pane once in each colour space, then compares pixels grabbed from its editor with the
// colour converted by displayColor().
TEST(GradientEditorColorSpace, EachHostDrawsItsEditorInTheDocumentsColourSpace) {
    // One colour over the whole gradient: every pixel of the bar and the stop's dot show it.
    const qic::PixelRGBA32 levels{0.45f, 0.62f, 0.38f, 1};
    qic::ColorGradient gradient;
    // A new gradient already has two stops. Giving both the same colour leaves nothing to
    // interpolate, so the place where a pixel is read doesn't matter.
    gradient.changeColorOfStop(0, levels);
    gradient.changeColorOfStop(1, levels);

    using Maker = std::function<void(GradientHost&, const std::shared_ptr<qik::Page>&)>;
    struct Case {
        const char* host;
        Maker make;
    };
    // Each maker builds its edited object for the given page, switches it to a gradient where it
    // has other contents, and fills in the host. The object gets its page before the pane is made.
    const std::vector<Case> cases{
        {"fill layer pane",
         [&](GradientHost& host, const std::shared_ptr<qik::Page>& page) {
             const auto generator = qik::FillGenerator::make();
             generator->setPage(page);
             generator->setUndoManager(page->undoManager(), page);
             generator->setReferenceRect(page->extent());
             // The pane offers other contents too; with the gradient chosen its editor is visible,
             // as the test demands.
             generator->setContentType(qik::FillGenerator::ContentType::gradient);
             generator->setGradient(gradient);
             // Made without a parent: placeGradientHost() hands it to the window, so it needs no
             // entry in host.pane.
             auto* pane = new qik::ui::FillGeneratorViewController(generator);
             placeGradientHost(host, pane);
             host.editor = pane->ui().gradientEditor;
             host.edited = generator;
         }},
        {"fill effect pane",
         [&](GradientHost& host, const std::shared_ptr<qik::Page>& page) {
             // Has to come before showGradientFilterPane() looks up the pane. It runs again for
             // the second colour space, so registering twice must do no harm.
             qik::ui::registerFillStrokeFilterPanes();
             const auto filter = qik::FillFilter::make();
             filter->setPage(page);
             filter->setContentType(qik::FillFilter::ContentType::gradient);
             filter->setGradient(gradient);
             showGradientFilterPane<qik::ui::FillFilterViewController>(host, filter);
         }},
        {"glow effect pane",
         [&](GradientHost& host, const std::shared_ptr<qik::Page>& page) {
             const auto glow = qik::GlowEffect::make(qik::GlowEffect::GlowType::outerGlow);
             glow->setPage(page);
             glow->setContentType(qik::GlowEffect::ContentType::gradient);
             glow->setGradient(gradient);
             auto* pane = new qik::ui::GlowSettingsViewController(glow, &host.window);
             placeGradientHost(host, pane);
             // The controls are brought up to the glow's settings once the pane is in its window,
             // before the editor is handed out.
             pane->updateControls();
             host.editor = pane->ui().gradientEditor;
             host.edited = glow;
         }},
        {"gradient map pane",
         [&](GradientHost& host, const std::shared_ptr<qik::Page>& page) {
             qik::ui::registerColorAdjustmentPanes();
             const auto filter = qik::GradientMapFilter::make();
             filter->setPage(page);
             filter->setGradient(gradient);
             showGradientFilterPane<qik::ui::GradientMapViewController>(host, filter);
         }},
    };

    for (const cg::ColorSpace& space : {cg::ColorSpace::adobeRGB1998(), cg::ColorSpace::displayP3()}) {
        // `converted` is what the editor should show, `device` what the same levels would give if
        // the colour space were ignored.
        const QColor converted = qik::ui::displayColor(levels, space);
        const QColor device = QColor::fromRgbF(levels.red(), levels.green(), levels.blue());
        // Keeps the comparison meaningful: with a gap of at least 4 and a tolerance of 1 below, a
        // pixel that passes is at least 3 levels away from the device colour.
        ASSERT_GE(gradientHostLevelGap(converted, device), 4)
            << space.name().value_or("?") << ": the case must tell the two apart";
        for (const Case& c : cases) {
            const auto page = qik::Page::make();
            {
                // Setting up the page is not to be undoable. The scope ends before the pane is
                // made, so registration is on again for it.
                fnd::UndoRegistrationOff off(page->undoManager());
                page->setSize({200, 100});
                page->setColorSpace(space);
                page->setBitDepth(16);
            }
            GradientHost host;
            // The message names the host, as a failure inside a maker would otherwise not say
            // which case it was in.
            ASSERT_NO_FATAL_FAILURE(c.make(host, page)) << c.host;
            ui::test::settle();
            ASSERT_NE(host.editor, nullptr) << c.host;
            ASSERT_TRUE(host.editor->isVisible()) << c.host;
            // Were the pane to show some other gradient, the pixels below would be compared with
            // the wrong colour.
            ASSERT_EQ(host.editor->gradient(), gradient) << c.host;
            EXPECT_TRUE(host.editor->colorSpace() == space) << c.host << " in " << space.name().value_or("?");
            EXPECT_EQ(host.editor->bitDepth(), 16) << c.host << ": the stop inspector's chooser takes it";

            const QImage shot = host.editor->grab().toImage();
            const qik::ui::GradientEditorRect bar = host.editor->barRect();
            // Index 1 is the second of the two stops, which has the same colour as the first.
            const qik::ui::GradientEditorRect stop =
                host.editor->stopRect(qik::ui::ColorGradientItemType::colorStop, 1);
            // Both samples are taken in the middle of their rectangles, away from borders and
            // smoothed edges.
            const struct {
                const char* where;
                qik::ui::GradientEditorPoint at;
            } samples[] = {
                {"the bar", {bar.x + bar.width / 2, bar.y + bar.height / 2}},
                {"the colour stop", {stop.x + stop.width / 2, stop.y + stop.height / 2}},
            };
            for (const auto& sample : samples) {
                // The rectangles are in the editor's own coordinates, and the picture is in the
                // widget's, so each point is converted before the pixel is read.
                const QColor shown = shot.pixelColor(host.editor->widgetPoint(sample.at).toPoint());
                // One level is left for rounding on the way from the colour to the drawn pixel.
                EXPECT_LE(gradientHostLevelGap(shown, converted), 1)
                    << c.host << " in " << space.name().value_or("?") << ", " << sample.where << " shows "
                    << describeGradientHostColor(shown) << " for " << describeGradientHostColor(converted)
                    << " (device RGB " << describeGradientHostColor(device) << ")";
            }
        }
    }
}

} // namespace
