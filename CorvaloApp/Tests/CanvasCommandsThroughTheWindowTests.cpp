// The canvas commands as a user reaches them in the real window, the canvas zoomed: Edit's
// Erase, Fill… and Stroke…, the Adjustments menu (its adjustments in the filter tool group,
// its image operations at once), and Layer ▸ Defringe… with its dialog and progress dialog.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/Dialogs/CanvasAdjustmentProgress.hpp"
#include "CorvaloApp/Dialogs/DefringeDialogController.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Tools/InfoToolGroup.hpp"
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

QString canvasCommandMenuTitle(QString title) { return title.remove('&').replace(QChar(0x2026), "..."); }

// A long command's cancel races the end of its run: a run that ends as its dialog shows has
// nothing left to cancel. The progress run writes its outcome, "success(…)" or "failure(…)",
// just before the window hears of it, so a test reads from it whether the cancel came in time.
constexpr std::string_view kWindowLog = "com.quorvin-it.Corvalo:Window";
constexpr std::string_view kWindowAndProgressLogs =
    "com.quorvin-it.Corvalo:Window, com.quorvin-it.QuorvinToolKit:Progress";

std::optional<std::string> progressOutcome(const fnd::LogCapture& log) {
    for (const std::string& line : log.lines("com.quorvin-it.QuorvinToolKit:Progress")) {
        if (line.starts_with("success(") || line.starts_with("failure(")) {
            return line;
        }
    }
    return std::nullopt;
}

class CanvasCommandsWindowTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        // L1 and L3 hold pixels over part of the page; L2 is empty.
        quietly([this] {
            for (const char* title : {"L1", "L3"}) {
                contentOf(title).setPixels(ci::Image::constant({0.2f, 0.5f, 0.8f, 1}).cropped({4, 6, 30, 20}),
                                           {4, 6, 30, 20}, qik::CoordinateSpace::page, page->bitDepth());
            }
        });
        select({layers.at("L1")});
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(2);
        ui::test::settle();
        undo().runLoopCycle();
        undo().removeAllActions();
    }

    [[nodiscard]] fnd::UndoManager& undo() const { return *page->undoManager(); }
    [[nodiscard]] qik::PaintableCanvas& contentOf(const char* title) const {
        return static_cast<qik::PaintableCanvas&>(*layers.at(title)->contentCanvas());
    }
    // The canvas's pixels over the page, in page coordinates.
    [[nodiscard]] static citest::Pixels pixelsOf(const qik::PaintableCanvas& canvas) {
        const auto image = canvas.pixelBufferImage(qik::CoordinateSpace::page);
        return citest::renderFloat(ci::Context(), image ? *image : ci::Image::empty(), {0, 0, 40, 30});
    }
    void selectRectangle(const cg::Rect& rect) {
        quietly([&] {
            const auto& mask = page->selectionMask()->canvas();
            mask->setBackgroundColor(qic::PixelGray32{0.0f});
            mask->setPixels(ci::Image::constant(ci::Color{1, 1, 1, 1}).cropped(rect), rect, qik::CoordinateSpace::page,
                            8);
        });
        page->selectionMask()->undoManager()->removeAllActions();
    }
    // The item of the command wherever the menu bar holds it, each menu on the way shown as
    // the user opens it, so that it is validated.
    [[nodiscard]] QAction* item(std::string_view id) const {
        const std::function<QAction*(QMenu&)> search = [&](QMenu& menu) -> QAction* {
            Q_EMIT menu.aboutToShow();
            for (QAction* each : menu.actions()) {
                if (each->menu()) {
                    if (QAction* found = search(*each->menu())) {
                        return found;
                    }
                } else if (each->objectName().toStdString() == id) {
                    return each;
                }
            }
            return nullptr;
        };
        for (QAction* top : window->window()->menuBar()->actions()) {
            if (top->menu()) {
                if (QAction* found = search(*top->menu())) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    [[nodiscard]] QMenu* menu(const QString& title) const {
        for (QAction* top : window->window()->menuBar()->actions()) {
            if (top->menu() && canvasCommandMenuTitle(top->text()) == title) {
                return top->menu();
            }
        }
        return nullptr;
    }
    // Chooses the item from its menu; false when it is missing or disabled.
    bool choose(std::string_view id) {
        QAction* chosen = item(id);
        if (!chosen || !chosen->isEnabled()) {
            return false;
        }
        chosen->trigger();
        ui::test::settle();
        return true;
    }
    // The row run as the window would run it, bypassing the menu's validation.
    void performRow(std::string_view id) {
        const Command* row = findCommand(id);
        ASSERT_NE(row, nullptr) << id;
        row->perform(window->commands(), window->validation().windowState(), CommandItem{});
        ui::test::settle();
        dispatch::drainMain();
    }
    [[nodiscard]] qik::FilterToolGroup* pushedFilterGroup() const {
        const auto& stack = window->tools().activeToolStack();
        return stack.size() == 2 ? dynamic_cast<qik::FilterToolGroup*>(stack.back().get()) : nullptr;
    }
    void endPushedGroup() {
        if (qik::FilterToolGroup* group = pushedFilterGroup()) {
            group->filterTool().endPreview();
            ui::test::settle();
        }
        ASSERT_EQ(window->tools().activeToolStack().size(), 1U);
    }
    [[nodiscard]] std::string internalError() const {
        return describeError(window->commands().internalInconsistencyError());
    }
    void targetLayerMask(const char* title) {
        quietly([&] { layers.at(title)->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll); });
        select({layers.at(title)});
        window->selection().setTargetCanvas(*layers.at(title), qik::ImageLayer::targetCanvasSelectorMask);
        ui::test::settle();
        ASSERT_EQ(window->paintableCanvas(*layers.at(title)), layers.at(title)->layerMask());
    }
    [[nodiscard]] QProgressBar* shownProgressBar() const {
        QProgressBar* found = nullptr;
        waitUntil([&] {
            for (auto* bar : window->window()->findChildren<QProgressBar*>()) {
                if (bar->isVisible()) {
                    found = bar;
                }
            }
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(CanvasCommandsWindowTest, TheMenusOfferTheCanvasCommandsByTheTargetCanvas) {
    ASSERT_DOUBLE_EQ(window->canvasView().zoomFactor(), 2);
    std::shared_ptr<qik::ToolGroup> modal;
    const struct {
        const char* state;
        std::function<void()> arrange;
        std::vector<std::pair<const char*, bool>> expected;
    } cases[] = {
        {"a layer with pixels",
         [] {},
         {{"erase", true},
          {"fill", true},
          {"stroke", true},
          {"invert", true},
          {"desaturate", true},
          {"adjustCurves", true},
          {"defringe", true},
          {"defineBrushTip", true}}},
        {"the selection mask",
         [&] { select({page->selectionMask()}); },
         {{"erase", false}, {"stroke", true}, {"defineBrushTip", false}}},
        {"a transparency-locked layer",
         [&] { quietly([&] { layers.at("L1")->setLocks(qik::EditingLocks::transparencyLocked); }); },
         {{"erase", false}, {"fill", true}}},
        {"an empty layer mask",
         [&] { targetLayerMask("L2"); },
         {{"invert", true}, {"equalize", true}, {"gaussianBlur", false}, {"desaturate", false}, {"defringe", false}}},
        {"an empty pixel layer",
         [&] { select({layers.at("C")}); },
         {{"invert", false}, {"erase", false}, {"defringe", false}, {"defineBrushTip", false}}},
        {"two rows",
         [&] {
             select({layers.at("L1"), layers.at("L3")});
         },
         {{"erase", false},
          {"fill", false},
          {"stroke", false},
          {"invert", false},
          {"autoEnhance", false},
          {"adjustCurves", false},
          {"gaussianBlur", false}}},
        // A modal group that previews nothing on the canvas: dialogs wait for it, one-step
        // operations not.
        {"a modal group up",
         [&] {
             modal = std::make_shared<qik::InfoToolGroup>(window->shared_from_this());
             window->tools().pushModalToolGroup(modal);
             ui::test::settle();
         },
         {{"adjustCurves", false},
          {"fill", false},
          {"stroke", false},
          {"invert", true},
          {"autoEnhance", true},
          {"fragment", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.arrange();
        for (const auto& [id, enabled] : c.expected) {
            QAction* found = item(id);
            ASSERT_NE(found, nullptr) << id;
            EXPECT_EQ(found->isEnabled(), enabled) << id;
        }
        if (modal) {
            window->tools().popModalToolGroup(*modal);
            modal.reset();
            ui::test::settle();
        }
        quietly([&] { layers.at("L1")->setLocks({}); });
        select({layers.at("L1")});
    }
}

TEST_F(CanvasCommandsWindowTest, TheAdjustmentsMenuListsTheKindsThenTheImageOperations) {
    QMenu* adjustments = menu("Adjustments");
    ASSERT_NE(adjustments, nullptr);
    Q_EMIT adjustments->aboutToShow();
    std::vector<std::string> listed;
    for (QAction* each : adjustments->actions()) {
        listed.push_back(each->isSeparator() ? std::string() : each->objectName().toStdString());
    }
    std::vector<std::string> expected;
    std::optional<qik::AdjustmentCategory> category;
    for (const auto* kind : qik::adjustmentCommandKinds()) {
        if (category && *category != kind->category) {
            expected.emplace_back();
        }
        category = kind->category;
        expected.emplace_back(kind->commandID);
    }
    expected.emplace_back();
    for (const char* id : {"autoEnhance", "invert", "desaturate", "equalize", "equalizeChannles", "solarize",
                           "reduceRedEye", "softenSkin"}) {
        expected.emplace_back(id);
    }
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(std::ranges::find(listed, std::string("adjustShadowsAndHighlights")) != listed.end());
}

// Each adjustment item opens a new filter of its kind in a new group of its own.
TEST_F(CanvasCommandsWindowTest, EachAdjustmentItemPushesANewGroupWithANewFilterOfItsKind) {
    std::shared_ptr<qik::Filter> previous;
    for (const auto* kind : qik::adjustmentCommandKinds()) {
        SCOPED_TRACE(std::string(kind->commandID));
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(choose(kind->commandID));
            qik::FilterToolGroup* group = pushedFilterGroup();
            ASSERT_NE(group, nullptr);
            const auto filter = group->filterTool().filter();
            ASSERT_TRUE(filter);
            EXPECT_EQ(filter->name(), kind->name);
            EXPECT_NE(filter, previous) << "a new filter each time";
            previous = filter;
            EXPECT_TRUE(group->filterTool().isPreviewingOnCanvas());
            endPushedGroup();
        }
    }
    EXPECT_EQ(undo().undoCount(), 0U) << "opening changes nothing";
}

TEST_F(CanvasCommandsWindowTest, CurvesEyedropperSamplesTheCanvasUnderAClick) {
    ASSERT_TRUE(choose("adjustCurves"));
    qik::FilterToolGroup* group = pushedFilterGroup();
    ASSERT_NE(group, nullptr);
    const auto curves = std::dynamic_pointer_cast<qik::CurvesFilter>(group->filterTool().filter());
    ASSERT_TRUE(curves);
    ASSERT_NE(group->viewController(), nullptr) << "its pane in the sidebar";
    const auto before = curves->curvesData();
    curves->setColorTarget(qik::ToneColorTarget::white);
    auto& view = window->canvasView();
    const cg::Point v = view.convertPointFromPage({15, 15});
    const QPoint at{static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(view.height() - v.y))};
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    ui::test::settle();
    EXPECT_NE(curves->curvesData(), before) << "the white point taken from the pixel clicked";
    endPushedGroup();
}

TEST_F(CanvasCommandsWindowTest, EraseClearsTheSelectionAsOneStep) {
    selectRectangle({0, 0, 10, 10});
    const auto before = pixelsOf(contentOf("L1"));
    ASSERT_TRUE(choose("erase"));
    const auto after = pixelsOf(contentOf("L1"));
    EXPECT_EQ(after.at(5, 8)[3], 0) << "inside the selection";
    EXPECT_EQ(after.at(20, 20)[3], 1) << "outside it";
    undo().runLoopCycle();
    ASSERT_EQ(undo().undoCount(), 1U);
    EXPECT_EQ(undo().undoActionName(), "Erase");
    undo().undo();
    ui::test::settle();
    EXPECT_EQ(pixelsOf(contentOf("L1")).data, before.data);

    // The run checks again: the selection never erases itself.
    select({page->selectionMask()});
    performRow("erase");
    EXPECT_THAT(presentedErrors, ElementsAre(internalError()));
}

// The custom brushes of the library, group by group.
std::vector<std::string> customBrushIdentifiers() {
    std::vector<std::string> all;
    for (const auto& group : qik::BrushManager::shared().customGroups()) {
        all.insert(all.end(), group.ressourceIdentifiers.begin(), group.ressourceIdentifiers.end());
    }
    return all;
}

TEST_F(CanvasCommandsWindowTest, DefineBrushTipTakesTheSelectedPixelsAndStoresOnlyOnOK) {
    const auto openSheet = [&]() -> qik::ui::NewBrushPresetDialogController* {
        if (!choose("defineBrushTip")) {
            return nullptr;
        }
        const auto sheets = window->window()->findChildren<qik::ui::NewBrushPresetDialogController*>();
        return sheets.size() == 1 ? sheets.front() : nullptr;
    };
    const auto before = customBrushIdentifiers();
    ASSERT_TRUE(page->selectionMask()->isEmpty());

    // Cancelled: nothing stored.
    auto* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isInBrushTipMode());
    QTest::mouseClick(sheet->ui().cancelButton, Qt::LeftButton);
    ui::test::settle();
    EXPECT_EQ(customBrushIdentifiers(), before);
    EXPECT_TRUE(presentedErrors.empty());

    // Without a selection the tip is the whole of L1's 30 x 20 pixels; with one, only its
    // selected 6 x 4 corner.
    struct Case {
        const char* name;
        std::optional<cg::Rect> selection;
        double tipSize;
    };
    for (const Case& c :
         {Case{"the whole layer", std::nullopt, 30}, Case{"the selected pixels", cg::Rect{0, 0, 10, 10}, 6}}) {
        SCOPED_TRACE(c.name);
        if (c.selection) {
            selectRectangle(*c.selection);
        }
        const auto stored = customBrushIdentifiers();
        sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->ui().nameTextField, "Tip");
        QTest::mouseClick(sheet->ui().okButton, Qt::LeftButton);
        ui::test::settle();
        const auto after = customBrushIdentifiers();
        ASSERT_EQ(after.size(), stored.size() + 1);
        const auto brush = qik::BrushManager::shared().typedRessource(after.back());
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->name(), "Tip");
        EXPECT_EQ(brush->size().value, c.tipSize);
    }
    EXPECT_TRUE(presentedErrors.empty());
}

TEST_F(CanvasCommandsWindowTest, DefineBrushTipRefusesAnImageWithoutVisiblePixels) {
    const auto sheets = [&] { return window->window()->findChildren<qik::ui::NewBrushPresetDialogController*>(); };
    const auto before = customBrushIdentifiers();
    // Selected where L1 has no pixels: the library's error, no sheet, nothing stored.
    selectRectangle({35, 0, 5, 5});
    ASSERT_TRUE(choose("defineBrushTip"));
    EXPECT_EQ(presentedErrors.size(), 1U);
    EXPECT_TRUE(sheets().empty());
    EXPECT_EQ(customBrushIdentifiers(), before);

    // The selection's canvas reaches over the whole plane (its background): no tip is made of
    // it, even when run without the menu's check.
    presentedErrors.clear();
    select({page->selectionMask()});
    EXPECT_FALSE(item("defineBrushTip")->isEnabled());
    performRow("defineBrushTip");
    EXPECT_THAT(presentedErrors, ElementsAre(internalError()));
    EXPECT_TRUE(sheets().empty());
    EXPECT_EQ(customBrushIdentifiers(), before);
}

TEST_F(CanvasCommandsWindowTest, FillAlignsToThePageAndStrokeToThePixels) {
    const auto gradientSpan = [](const qik::FillFilter& filter) {
        return std::pair{filter.gradientFromPoint(), filter.gradientToPoint()};
    };
    const auto pageSpan = std::pair{cg::Point{20, 30}, cg::Point{20, 0}};
    // Fill: the page, whatever the layer.
    for (const char* title : {"L1", "L2"}) {
        select({layers.at(title)});
        ASSERT_TRUE(choose("fill")) << title;
        qik::FilterToolGroup* group = pushedFilterGroup();
        ASSERT_NE(group, nullptr);
        const auto fill = std::dynamic_pointer_cast<qik::FillFilter>(group->filterTool().filter());
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->name(), "Fill");
        EXPECT_EQ(gradientSpan(*fill), pageSpan) << title;
        endPushedGroup();
    }
    const struct {
        const char* state;
        std::function<void()> arrange;
        std::pair<cg::Point, cg::Point> span;
        qik::StrokeFilter::Position position;
    } cases[] = {
        {"partial pixels",
         [&] { select({layers.at("L1")}); },
         {{19, 26}, {19, 6}},
         qik::StrokeFilter::Position::outside},
        {"an empty layer, nothing selected", [&] { select({layers.at("L2")}); }, pageSpan,
         qik::StrokeFilter::Position::inside},
        {"an empty layer with a selection",
         [&] {
             selectRectangle({2, 2, 8, 8});
             select({layers.at("L2")});
         },
         pageSpan, qik::StrokeFilter::Position::outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.arrange();
        ASSERT_TRUE(choose("stroke"));
        qik::FilterToolGroup* group = pushedFilterGroup();
        ASSERT_NE(group, nullptr);
        const auto stroke = std::dynamic_pointer_cast<qik::StrokeFilter>(group->filterTool().filter());
        ASSERT_TRUE(stroke);
        EXPECT_EQ(gradientSpan(*stroke), c.span);
        EXPECT_EQ(stroke->position(), c.position);
        endPushedGroup();
    }
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// Previewed on the selection itself, the stroke takes its shape from what it is given, not
// from the selection's output, which then holds the preview.
TEST_F(CanvasCommandsWindowTest, StrokeOnTheSelectionMaskPreviewsAndApplies) {
    selectRectangle({10, 8, 12, 10});
    select({page->selectionMask()});
    ASSERT_TRUE(choose("stroke"));
    qik::FilterToolGroup* group = pushedFilterGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->filterTool().isPreviewingOnCanvas());
    // Drawn on the zoomed canvas and read as the page's output.
    window->canvasView().repaint();
    ui::test::settle();
    const ci::Image output = page->selectionMask()->canvas()->outputImage(qic::RenderContext()).ciImage();
    EXPECT_FALSE(output.extent().isEmpty());
    group->filterTool().apply();
    ui::test::settle();
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(CanvasCommandsWindowTest, ImageOperationsOnMasksAndEmptyCanvases) {
    // A layer mask is no colour canvas: desaturating it is refused, inverting it works.
    targetLayerMask("L1");
    const auto& mask = layers.at("L1")->layerMask();
    performRow("desaturate");
    EXPECT_THAT(presentedErrors, ElementsAre(internalError()));
    presentedErrors.clear();
    const float grayBefore = mask->backgroundColor().grayComponent;
    ASSERT_TRUE(choose("invert"));
    EXPECT_NE(mask->backgroundColor().grayComponent, grayBefore) << "the mask inverted";
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Invert");

    // The selection inverted as a whole, by nothing but itself.
    selectRectangle({0, 0, 10, 10});
    select({page->selectionMask()});
    ASSERT_TRUE(choose("invert"));
    const auto selection = page->selectionMask()->canvas();
    EXPECT_EQ(selection->backgroundColor().grayComponent, 1) << "outside the rectangle now selected";
    EXPECT_THAT(presentedErrors, ElementsAre());

    // Average on an empty canvas works on a clear page-sized input; its step is the filter's.
    select({layers.at("L2")});
    undo().removeAllActions();
    performRow("average");
    EXPECT_THAT(presentedErrors, ElementsAre());
    undo().runLoopCycle();
    ASSERT_EQ(undo().undoCount(), 1U);
    EXPECT_EQ(undo().undoActionName(), "Average");
}

TEST_F(CanvasCommandsWindowTest, EqualizeStepsAreNamedAsTheirItemsAndRedEyeReductionSaysWhenItFindsNone) {
    // Each equalize item names its undo step as the item is named, which the Undo item shows.
    for (const auto& [id, title] : {std::pair{"equalizeChannles", "Equalize Channels"}, {"equalize", "Equalize"}}) {
        ASSERT_TRUE(choose(id)) << id;
        undo().runLoopCycle();
        EXPECT_EQ(undo().undoActionName(), title);
        QAction* undoItem = item("undo");
        ASSERT_NE(undoItem, nullptr);
        EXPECT_TRUE(undoItem->text().contains(title)) << undoItem->text().toStdString();
        undo().undo();
    }
    undo().removeAllActions();

    // A flat picture has no red eyes: nothing changes, and the window says so.
    const auto before = pixelsOf(contentOf("L1"));
    ASSERT_TRUE(choose("reduceRedEye"));
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notice = window->window()->findChild<QMessageBox*>("noticeAlert");
        return notice && notice->isVisible();
    }));
    EXPECT_EQ(notice->text(), "No red eyes were found, so the picture is unchanged.");
    EXPECT_THAT(presentedErrors, ElementsAre()) << "a message, not an error";
    undo().runLoopCycle();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(pixelsOf(contentOf("L1")).data, before.data);
    QTest::mouseClick(notice->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !window->window()->findChild<QMessageBox*>("noticeAlert"); }));
}

TEST_F(CanvasCommandsWindowTest, CancellingSoftenSkinWritesOneLineAndShowsNothing) {
    const fnd::LogCapture log(kWindowAndProgressLogs);
    // A flat skin tone: the run usually outlasts the dialog's short delay, and softening gives
    // it back unchanged.
    quietly([&] {
        contentOf("L1").setPixels(ci::Image::constant({0.8f, 0.6f, 0.5f, 1}).cropped({0, 0, 40, 30}), {0, 0, 40, 30},
                                  qik::CoordinateSpace::page, page->bitDepth());
    });
    const auto before = pixelsOf(contentOf("L1"));
    ASSERT_TRUE(choose("softenSkin"));
    QProgressBar* bar = shownProgressBar();
    if (bar) {
        EXPECT_EQ(bar->window()->findChild<QLabel*>()->text(), "Soften Skin...");
        auto* cancel = bar->window()->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        // The outcome comes when the run ends: its face search looks at the token between scales
        // and its render between tiles, yet loading the classifier is one step, which on a busy
        // machine under the sanitizers can take seconds.
        ASSERT_TRUE(ui::test::waitUntil([&] { return progressOutcome(log).has_value(); }, std::chrono::seconds(15)));
        ui::test::settle();
        undo().runLoopCycle();
        if (progressOutcome(log)->starts_with("failure(")) {
            EXPECT_THAT(log.lines(kWindowLog), ElementsAre("\"Soften skin canceled.\""));
        } else {
            // The run had ended as the dialog showed, before the cancel reached it: its result
            // stands, and the window writes nothing.
            EXPECT_THAT(log.lines(kWindowLog), ElementsAre());
        }
        // Either way nothing changed: softening a flat picture gives it back, which is no step.
        EXPECT_EQ(pixelsOf(contentOf("L1")).data, before.data);
        EXPECT_EQ(undo().undoCount(), 0U);
    } else {
        // Finished before the dialog showed: nothing to cancel, and no line.
        ui::test::runFor(std::chrono::milliseconds(300));
        EXPECT_THAT(log.lines(kWindowLog), ElementsAre());
    }
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// The long adjustments' run: a cancel from the progress dialog reaches the adjustment's token,
// whose cancellation error writes the line and shows nothing; another error is presented.
TEST_F(CanvasCommandsWindowTest, ALongAdjustmentCancelledFromItsProgressDialog) {
    const fnd::LogCapture log("com.quorvin-it.Corvalo:Window");
    bool started = false;
    // Runs until cancelled, as a long synthesis would, checking its token on the main queue.
    const CanvasAdjustmentStart untilCancelled = [&started](qtk::ProgressIndicator&,
                                                            const qtk::CancellationToken& token,
                                                            std::function<void(std::exception_ptr)> done) {
        started = true;
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, token, done] {
            if (token.isCancelled()) {
                poll->deleteLater();
                done(std::make_exception_ptr(qtk::CancellationError()));
            }
        });
        poll->start(5);
    };
    runCanvasAdjustmentWithProgress(
        window->window(), {"Working...", "Work canceled."}, untilCancelled,
        [this](std::exception_ptr error) { presentedErrors.push_back(describeError(error)); });
    QProgressBar* bar = shownProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(started);
    EXPECT_EQ(bar->window()->findChild<QLabel*>()->text(), "Working...");
    auto* cancel = bar->window()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return !log.lines().empty(); }));
    EXPECT_THAT(log.lines(), ElementsAre("\"Work canceled.\""));
    EXPECT_THAT(presentedErrors, ElementsAre());

    // A failure of the adjustment itself is presented, and writes no line.
    const auto failure = std::make_exception_ptr(std::runtime_error("The canvas could not be written."));
    runCanvasAdjustmentWithProgress(
        window->window(), {"Working...", "Work canceled."},
        [failure](qtk::ProgressIndicator&, const qtk::CancellationToken&,
                  std::function<void(std::exception_ptr)> done) { done(failure); },
        [this](std::exception_ptr error) { presentedErrors.push_back(describeError(error)); });
    ASSERT_TRUE(waitUntil([&] { return !presentedErrors.empty(); }));
    EXPECT_THAT(presentedErrors, ElementsAre(describeError(failure)));
    EXPECT_EQ(log.lines().size(), 1U);
}

class DefringeWindowTest : public CanvasCommandsWindowTest {
protected:
    [[nodiscard]] DefringeDialogController* openDialog() {
        if (!choose("defringe")) {
            return nullptr;
        }
        return window->window()->findChild<DefringeDialogController*>();
    }
    static void type(QSpinBox& field, const QString& text) {
        field.selectAll();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    }
};

TEST_F(DefringeWindowTest, TheRadiusIsClampedAndShownOnBothControls) {
    DefringeDialogController* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->radius(), 1);
    for (const auto& [typed, radius] : {std::pair{"0", 1}, {"25", 10}, {"4", 4}}) {
        type(*dialog->ui().radiusTextField, typed);
        EXPECT_EQ(dialog->radius(), radius) << typed;
        EXPECT_EQ(dialog->ui().radiusTextField->value(), radius) << typed;
        EXPECT_EQ(dialog->ui().radiusSlider->value(), radius) << typed;
    }
    dialog->ui().radiusSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dialog->radius(), 5);
    EXPECT_EQ(dialog->ui().radiusTextField->value(), 5);
    // Cancel changes nothing and the dialog goes.
    const QPointer<DefringeDialogController> kept(dialog);
    QTest::mouseClick(dialog->ui().cancelButton, Qt::LeftButton);
    ui::test::settle();
    EXPECT_TRUE(kept.isNull());
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoCount(), 0U);
}

TEST_F(DefringeWindowTest, OKDefringesAsOneStepAndACancelWritesNothing) {
    // An opaque core with a half-transparent green ring.
    quietly([&] {
        contentOf("L1").clearCanvas();
        const ci::Image fringed = ci::Image::constant({0.8f, 0.1f, 0.1f, 1})
                                      .cropped({5, 5, 20, 20})
                                      .compositedOver(ci::Image::constant({0, 0.5f, 0, 0.5f}).cropped({4, 4, 22, 22}));
        contentOf("L1").setPixels(fringed, {4, 4, 22, 22}, qik::CoordinateSpace::page, page->bitDepth());
    });
    undo().removeAllActions();
    const auto before = pixelsOf(contentOf("L1"));
    DefringeDialogController* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->ui().okButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        undo().runLoopCycle();
        return undo().undoCount() == 1U;
    }));
    EXPECT_EQ(undo().undoActionName(), "Defringe");
    EXPECT_NE(pixelsOf(contentOf("L1")).data, before.data);
    undo().undo();
    ui::test::settle();
    undo().removeAllActions();

    // Cancelled from the progress dialog: one line, no alert, nothing written.
    const fnd::LogCapture log(kWindowAndProgressLogs);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(*dialog->ui().radiusTextField, "10");
    QTest::mouseClick(dialog->ui().okButton, Qt::LeftButton);
    QProgressBar* bar = shownProgressBar();
    if (bar) {
        auto* cancel = bar->window()->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(waitUntil([&] { return progressOutcome(log).has_value(); }));
        ui::test::runFor(std::chrono::milliseconds(50));
        undo().runLoopCycle();
        if (progressOutcome(log)->starts_with("failure(")) {
            EXPECT_THAT(log.lines(kWindowLog), ElementsAre("\"Definge cancelled.\""));
            EXPECT_EQ(undo().undoCount(), 0U);
            EXPECT_EQ(pixelsOf(contentOf("L1")).data, before.data);
        } else {
            // Ended as the dialog showed, before the cancel reached it: defringed as OK does.
            EXPECT_THAT(log.lines(kWindowLog), ElementsAre());
            EXPECT_EQ(undo().undoCount(), 1U);
            EXPECT_NE(pixelsOf(contentOf("L1")).data, before.data);
        }
    }
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(DefringeWindowTest, MasksAreRefusedAndAGoneTargetMakesOKDoNothing) {
    for (const char* state : {"the selection mask", "a layer mask"}) {
        SCOPED_TRACE(state);
        if (std::string_view(state) == "the selection mask") {
            select({page->selectionMask()});
        } else {
            targetLayerMask("L3");
        }
        presentedErrors.clear();
        performRow("defringe");
        EXPECT_THAT(presentedErrors, ElementsAre(internalError()));
        EXPECT_EQ(window->window()->findChild<DefringeDialogController*>(), nullptr);
    }

    // A dialog whose canvas is gone meanwhile: OK runs nothing.
    presentedErrors.clear();
    auto canvas = qik::PaintableImageCanvas::make();
    auto* dialog = new DefringeDialogController(*window->window(), canvas, {}, [this](std::exception_ptr error) {
        presentedErrors.push_back(describeError(error));
    });
    dialog->beginSheet();
    canvas.reset();
    const fnd::LogCapture log("com.quorvin-it.Corvalo:Window");
    const QPointer<DefringeDialogController> kept(dialog);
    QTest::mouseClick(dialog->ui().okButton, Qt::LeftButton);
    ui::test::runFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(kept.isNull()) << "the dialog goes";
    EXPECT_THAT(presentedErrors, ElementsAre());
    EXPECT_THAT(log.lines(), ElementsAre());
}

// The Adjustments menu and the defringe dialog, for people to look at (never compared); run
// under a virtual X server by the WindowMenus.screenshot test, and offscreen with the others.
class CanvasCommandsScreenshot : public CanvasCommandsWindowTest {};

TEST_F(CanvasCommandsScreenshot, AdjustmentsMenuAndDefringeDialog) {
    QMenu* adjustments = menu("Adjustments");
    ASSERT_NE(adjustments, nullptr);
    adjustments->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return adjustments->isVisible(); }));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*adjustments, "AdjustmentsMenu"));
    adjustments->hide();
    ASSERT_TRUE(choose("defringe"));
    auto* dialog = window->window()->findChild<DefringeDialogController*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*dialog, "DefringeDialog"));
    dialog->reject();
    ui::test::settle();
}

} // namespace
} // namespace corvalo::test
