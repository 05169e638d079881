// The crop tool's options panel against the tool tests' host and a document that forwards
// page changes as the window does: the size labels in each unit, the pop-ups, the options,
// reset, confirm with and without the all-pages sheet, and the errors it shows.
#include "QuorvinImageKit/UI/Tools/CropToolViewController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ForwardingDocument.hpp"
#include "QuorvinImageKit/UI/ToolPanels.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace {

using qik::CropConstraint;
using qik::CropTool;
using qik::ImageSizeUnit;
using qik::ui::CropToolViewController;
using qiktest::ForwardingDocument;
using qiktest::SingleToolGroup;
using qiktest::TestController;

// Matches the button's whole text exactly and returns null when there is none. The box keeps
// ownership, so the pointer must not be used once the box has been deleted.
QAbstractButton* buttonTitled(QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// One page of 300 × 150 pixels at 150 pixels per inch, so 2 × 1 inches, lies in a container whose
// document passes page changes on to the tool's group. Tests act on the tool or on the panel's
// controls and then check the other side, calling settle() where the change travels through
// events.
class CropToolPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ICU's default locale belongs to the whole process, so it is saved here and put back in
        // TearDown. The expected labels need en_US, with a point for decimals and a comma for
        // thousands.
        m_locale = icu::Locale::getDefault();
        // ICU calls do nothing when the status they are given already holds a failure, so it has
        // to start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        page->setSize({300, 150});
        page->setResolution(150);
        container->setDocument(document);
        container->addPage(page);
        controller->page = page;
        controller->view.shownPage = page;
        tool = qik::Tool::make<CropTool>(controller);
        group.appendTool(tool);
        // The document needs both the group and the controller to forward page changes, so they
        // are set before the panel is made and begins to follow the tool.
        document->group = &group;
        document->controller = controller.get();
        panel = std::make_unique<CropToolViewController>(tool);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(panel->view());
        window.resize(280, 360);
        panel->viewWillAppear();
    }
    void TearDown() override {
        // The panel goes first, while the tool, page and window it works with still exist.
        // settle() then runs whatever is still pending before the fixture is destroyed.
        panel.reset();
        ui::test::settle();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_locale, status);
    }

    const CropToolViewController::Ui& ui() const { return panel->ui(); }
    // Chooses the item with this tag as a user does.
    static void choose(QComboBox& box, int tag) {
        // Items are found by the tag in their user data, not by title or position. findData()
        // gives -1 for a missing tag; the assertion then leaves only this helper, and the calling
        // test goes on with the failure recorded.
        const int index = box.findData(tag);
        ASSERT_GE(index, 0) << tag;
        box.setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex(), so it is emitted
        // by hand. It is sent even when the item was already the current one.
        Q_EMIT box.activated(index);
    }
    // Also reads the controls from the tool explicitly. Tests that check whether the panel follows
    // a change by itself call only settle().
    void refresh() {
        ui::test::settle();
        panel->updateControlsFromTool();
    }

    std::shared_ptr<ForwardingDocument> document = std::make_shared<ForwardingDocument>();
    std::shared_ptr<qik::PageContainer> container = qik::PageContainer::make();
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    SingleToolGroup group{controller};
    std::shared_ptr<CropTool> tool;
    QWidget window;
    std::unique_ptr<CropToolViewController> panel;

private:
    icu::Locale m_locale;
};

TEST_F(CropToolPanelTest, SizeLabelsInEachUnit) {
    // Without an extent the labels measure the whole page; with one they measure the rectangle,
    // even where it reaches beyond the page.
    struct Case {
        qic::IntegralSize pageSize;
        double resolution;
        std::optional<cg::Rect> extent;
        ImageSizeUnit unit;
        const char* size;
        const char* pixels;
    };
    // The size is pixels divided by resolution, in the chosen unit. 300 / 150 is 2 inches or 5.08
    // cm; 100 / 72 × 25.4 is 35.277…, shown as 35.28 mm; 1440 / 72 is 20 inches, and at 6 picas to
    // the inch 120 picas. The last case gives 1,000 inches with a thousands separator, while the
    // pixel label writes 72000 without one.
    const Case cases[] = {
        {{300, 150}, 150, std::nullopt, ImageSizeUnit::inches, "2 × 1 in.", "300 × 150 Pixels"},
        {{300, 150}, 150, std::nullopt, ImageSizeUnit::centimeters, "5.08 × 2.54 cm", "300 × 150 Pixels"},
        {{400, 400}, 72, cg::Rect{10, 10, 100, 100}, ImageSizeUnit::points, "100 × 100 Points", "100 × 100 Pixels"},
        {{400, 400},
         72,
         cg::Rect{10, 10, 100, 100},
         ImageSizeUnit::millimeters,
         "35.28 × 35.28 mm",
         "100 × 100 Pixels"},
        {{400, 400}, 72, cg::Rect{-50, 0, 1440, 360}, ImageSizeUnit::picas, "120 × 30 Picas", "1440 × 360 Pixels"},
        {{400, 400}, 72, cg::Rect{0, 0, 72000, 36}, ImageSizeUnit::inches, "1,000 × 0.5 in.", "72000 × 36 Pixels"},
    };
    for (const Case& c : cases) {
        page->setSize(c.pageSize);
        page->setResolution(c.resolution);
        page->setPreviewExtent(c.extent);
        choose(*ui().sizeUnitButton, static_cast<int>(c.unit));
        EXPECT_EQ(panel->sizeUnit(), c.unit);
        // Called directly, so the labels are up to date without waiting for events.
        panel->updateSizeLabels();
        EXPECT_EQ(ui().sizeLabel->text().toStdString(), c.size);
        EXPECT_EQ(ui().pixelSizeLabel->text().toStdString(), c.pixels);
    }
}

TEST_F(CropToolPanelTest, PercentAndPixelsBecomeInches) {
    EXPECT_EQ(panel->sizeUnit(), ImageSizeUnit::inches);
    // These two items are added so that choose() can find the tags 0 and 1.
    ui().sizeUnitButton->addItem("%", 0);
    ui().sizeUnitButton->addItem("px", 1);
    for (const int tag : {0, 1}) {
        // Each turn goes through centimetres first. Otherwise the inches left by the turn before
        // would satisfy the check without the choice having done anything.
        choose(*ui().sizeUnitButton, static_cast<int>(ImageSizeUnit::centimeters));
        ASSERT_EQ(panel->sizeUnit(), ImageSizeUnit::centimeters);
        choose(*ui().sizeUnitButton, tag);
        EXPECT_EQ(panel->sizeUnit(), ImageSizeUnit::inches) << tag;
        // The pop-up must go back to inches too, or it would show a unit other than the one the
        // labels use.
        EXPECT_EQ(ui().sizeUnitButton->currentData().toInt(), static_cast<int>(ImageSizeUnit::inches));
        EXPECT_EQ(ui().sizeLabel->text().toStdString(), "2 × 1 in.");
    }
}

TEST_F(CropToolPanelTest, TheSizeFieldsShowForTheCustomRatioAndTheFixedSizeOnly) {
    // Shown and hidden cases alternate, so from the second on each has to change the panel's
    // visibility and can't pass on what the last one left.
    for (const auto& [tag, shown] : {std::pair{9, true}, {0, false}, {8, true}, {4, false}}) {
        choose(*ui().constraintButton, tag);
        EXPECT_EQ(qik::rawValue(tool->constraint()), tag);
        refresh();
        EXPECT_EQ(!ui().sizePanel->isHidden(), shown) << tag;
        // Checked after refresh(), which sets the controls from the tool, so the chosen tag has to
        // survive the way to the tool and back.
        EXPECT_EQ(ui().constraintButton->currentData().toInt(), tag);
    }
}

TEST_F(CropToolPanelTest, TheFieldsAndSwitchesEditTheTool) {
    choose(*ui().constraintButton, qik::rawValue(CropConstraint::fixedSize));
    ui().widthField->setValue(640);
    // 0 is too small for a side, and the height ends up as 1.
    ui().heightField->setValue(0);
    EXPECT_EQ(tool->width(), 640);
    EXPECT_EQ(tool->height(), 1);
    ui().deleteCroppedPixelsSwitch->click();
    EXPECT_TRUE(tool->isErasingOutOfPageContent());
    ui().deleteCroppedPixelsSwitch->click();
    EXPECT_FALSE(tool->isErasingOutOfPageContent());
    ui().cropAllPagesSwitch->click();
    EXPECT_TRUE(tool->cropAllPages());
    // The controls follow the tool's own changes.
    tool->setWidth(123);
    tool->setErasingOutOfPageContent(true);
    // Only events are settled here and updateControlsFromTool() is not called, so the panel must
    // have followed the tool's changes by itself.
    ui::test::settle();
    EXPECT_EQ(ui().widthField->value(), 123);
    EXPECT_TRUE(ui().deleteCroppedPixelsSwitch->isChecked());
}

TEST_F(CropToolPanelTest, TheAllPagesSwitchShowsFromTheSecondPage) {
    refresh();
    EXPECT_TRUE(ui().cropAllPagesPanel->isHidden());
    // No refresh() follows, so the panel has to notice the container's second page on its own.
    container->addPage(qik::Page::make());
    ui::test::settle();
    EXPECT_FALSE(ui().cropAllPagesPanel->isHidden());
}

TEST_F(CropToolPanelTest, ResetAndConfirmFollowTheRectangle) {
    refresh();
    // With no rectangle at all there is something to reset but nothing to confirm; a rectangle
    // equal to the page, next, leaves nothing to reset.
    EXPECT_TRUE(ui().resetButton->isEnabled()) << "no rectangle";
    EXPECT_FALSE(ui().confirmCropButton->isEnabled());
    tool->setPagePreviewExtent({0, 0, 300, 150});
    ui::test::settle();
    EXPECT_FALSE(ui().resetButton->isEnabled()) << "the whole page";
    // The square takes the shorter side of the 300 × 150 rectangle and keeps its origin, giving
    // 150 × 150 at 0, 0. It no longer covers the page, so both buttons come on.
    tool->setConstraint(CropConstraint::square);
    ui::test::settle();
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 0, 150, 150));
    EXPECT_TRUE(ui().resetButton->isEnabled());
    EXPECT_TRUE(ui().confirmCropButton->isEnabled());
    EXPECT_EQ(ui().pixelSizeLabel->text().toStdString(), "150 × 150 Pixels");
    // The constraint and the rectangle are back within the click, before any events run; the
    // buttons' state is checked only after settling.
    ui().resetButton->click();
    EXPECT_EQ(tool->constraint(), CropConstraint::free);
    EXPECT_EQ(page->previewExtent(), cg::Rect(0, 0, 300, 150));
    ui::test::settle();
    EXPECT_FALSE(ui().resetButton->isEnabled());
    EXPECT_FALSE(ui().confirmCropButton->isEnabled());
}

TEST_F(CropToolPanelTest, ConfirmCropsOnePageAtOnce) {
    // The option is on, but the container has one page, so there is nothing to ask about: no sheet
    // opens and the page has its new size as soon as the click returns.
    tool->setCropAllPages(true);
    tool->setPagePreviewExtent({10, 20, 100, 50});
    ui::test::settle();
    ui().confirmCropButton->click();
    EXPECT_EQ(panel->ui().cropAllPagesAlert, nullptr);
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 50}));
    ui::test::settle();
    EXPECT_EQ(ui().pixelSizeLabel->text().toStdString(), "100 × 50 Pixels");
}

TEST_F(CropToolPanelTest, CroppingAllPagesAsksInASheet) {
    auto second = qik::Page::make();
    // A size unlike the first page's, so that the crop of both pages to the same size can be told
    // from no crop at all.
    second->setSize({200, 200});
    container->addPage(second);
    window.show();
    // The sheet needs a window on screen; without one confirm() shows an error, as the next test
    // checks.
    ASSERT_TRUE(ui::test::waitUntil([&] { return window.isVisible(); }));
    tool->setCropAllPages(true);
    tool->setPagePreviewExtent({10, 20, 100, 50});

    panel->confirm();
    // A QPointer becomes null when its object is deleted, so the waits below end once the box is
    // really gone and no dangling pointer is read.
    QPointer<QMessageBox> alert = panel->ui().cropAllPagesAlert;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), &window);
    EXPECT_EQ(alert->text(), "Are you sure you want to crop all pages?");
    EXPECT_EQ(alert->informativeText(), "This action cannot be undone.");
    ASSERT_TRUE(ui::test::waitUntil([&] { return alert->isVisible(); }));
    // Until the sheet ends nothing is cropped, and the rectangle may still change.
    tool->setPagePreviewExtent({0, 0, 120, 60});
    buttonTitled(*alert, "Cancel")->click();
    ASSERT_TRUE(ui::test::waitUntil([&] { return alert.isNull(); }));
    EXPECT_EQ(page->size(), (qic::IntegralSize{300, 150}));
    EXPECT_EQ(second->size(), (qic::IntegralSize{200, 200}));

    panel->confirm();
    alert = panel->ui().cropAllPagesAlert;
    ASSERT_NE(alert, nullptr);
    buttonTitled(*alert, "Crop All Pages")->click();
    ASSERT_TRUE(ui::test::waitUntil([&] { return alert.isNull(); }));
    // 120 × 60 is the rectangle set while the first sheet was open, not the 100 × 50 it was opened
    // with, and the second page takes the same size in place of its 200 × 200.
    EXPECT_EQ(page->size(), (qic::IntegralSize{120, 60}));
    EXPECT_EQ(second->size(), (qic::IntegralSize{120, 60}));
    window.hide();
}

TEST_F(CropToolPanelTest, CroppingAllPagesOutsideAWindowIsAnInternalInconsistency) {
    container->addPage(qik::Page::make());
    tool->setCropAllPages(true);
    tool->setPagePreviewExtent({10, 20, 100, 50});
    // The window is not shown in this test, so there is nothing to attach a sheet to. The error is
    // application modal for the same reason, and the page keeps its size.
    panel->confirm();
    EXPECT_EQ(panel->ui().cropAllPagesAlert, nullptr);
    QMessageBox* error = panel->ui().errorAlert;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(error->text().toStdString(),
              qik::ImageKitError::makeError(qik::ImageKitErrorKind::internalInconsistency).localizedDescription());
    EXPECT_EQ(page->size(), (qic::IntegralSize{300, 150}));
}

TEST_F(CropToolPanelTest, AnUnknownConstraintTagShowsTheInternalInconsistencyInASheet) {
    window.show();
    ASSERT_TRUE(ui::test::waitUntil([&] { return window.isVisible(); }));
    // A known constraint is set first, so that the checks below can tell that a refused tag left
    // it alone.
    tool->setConstraint(CropConstraint::ratio7x5);
    // 0 and 9 are valid tags, as the size field test shows, so 10 and -1 lie just outside at
    // either end.
    for (const int tag : {10, -1}) {
        panel->updateSizeConstraint(tag);
        QMessageBox* error = panel->ui().errorAlert;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->windowModality(), Qt::WindowModal);
        EXPECT_EQ(error->parentWidget(), &window);
        EXPECT_EQ(error->text().toStdString(),
                  qik::ImageKitError::makeError(qik::ImageKitErrorKind::internalInconsistency).localizedDescription());
        EXPECT_EQ(tool->constraint(), CropConstraint::ratio7x5);
        // The pop-up must show the tool's constraint again as well, so that the refused choice
        // does not stay on display.
        EXPECT_EQ(ui().constraintButton->currentData().toInt(), qik::rawValue(CropConstraint::ratio7x5));
    }
    window.hide();
}

TEST_F(CropToolPanelTest, MenuItemValidation) {
    using V = CropToolViewController::MenuItemValidation;
    // The state is chosen so that the answers differ: one constraint and the delete option are on,
    // and cropping all pages is left off.
    tool->setConstraint(CropConstraint::ratio3x2);
    tool->setErasingOutOfPageContent(true);
    tool->setPagePreviewExtent({0, 0, 300, 150});
    // The expected pair is whether the item is enabled and whether it is checked; nullopt stands
    // for an item without a check state. For the constraint the tag decides, so 4, the value of 3
    // × 2, is checked and 0 is not. Actions the panel does not know, here "paste:" and the empty
    // name, are disabled.
    struct Case {
        std::string_view action;
        int tag;
        V expected;
    };
    const Case cases[] = {
        {"updateSizeConstraint:", 4, {true, true}},
        {"updateSizeConstraint:", 0, {true, false}},
        {"toggleDeleteCroppedPixels:", 0, {true, true}},
        {"toggleCropAllPages:", 0, {true, false}},
        {"reset:", 0, {false, std::nullopt}},
        {"confirm:", 0, {true, std::nullopt}},
        {"paste:", 0, {false, std::nullopt}},
        {"", 0, {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel->validateMenuItem(c.action, c.tag), c.expected) << c.action << " " << c.tag;
    }
}

TEST_F(CropToolPanelTest, TheIndicatorShowsThePageAndTheToolPanelsMakeThisPanel) {
    refresh();
    ASSERT_NE(panel->panelUi().toolTargetIndicator, nullptr);
    const auto targets = panel->panelUi().toolTargetIndicator->targets();
    ASSERT_EQ(targets.size(), 1U);
    // The cast gives both sides the same pointer type, so the comparison is between the addresses
    // of the same base object.
    EXPECT_EQ(targets.front().get(), static_cast<qik::ThumbnailProvider*>(page.get()));
    qik::ui::installToolPanels();
    const auto made = qik::ui::makeToolViewController(tool);
    EXPECT_NE(dynamic_cast<CropToolViewController*>(made.get()), nullptr);
    // The panel factory and icon provider are static and would outlast this test, so empty ones
    // replace what installToolPanels() set up.
    qik::ToolGroup::setPanelFactory({});
    qik::Tool::setIconProvider({});
}

TEST_F(CropToolPanelTest, Screenshot) {
    // The second page brings up the all-pages switch and the custom ratio the size fields, so the
    // screenshot covers the parts that are otherwise hidden.
    container->addPage(qik::Page::make());
    tool->setWidth(1600);
    tool->setHeight(900);
    tool->setConstraint(CropConstraint::customRatio);
    window.show();
    refresh();
    // Settled again, because refresh() changes the controls after its own settling and the layout
    // has to catch up before the picture is taken.
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(window, "CropToolPanel"));
    window.hide();
}

} // namespace
