/*
 * Drives the fill editor with simulated clicks, typing and slider moves, and compares the
 * generator it edits with what the controls show. A test prepares the generator, lets load() build
 * and show the editor on it, acts on the controls and then checks both sides. What a control
 * writes is read from the generator straight away, while panel changes that follow the generator's
 * notifications are awaited with waitUntil or settle(). The fixture shares page, generator and
 * editor between these steps, so the generator has to be configured before load() wherever the
 * first display matters.
 */
#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"

#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using qik::FillGenerator;
using qik::ui::FillGeneratorViewController;
using ::ui::test::screenshotLooksRight;
using ::ui::test::settle;
using ::ui::test::waitUntil;
using Ref = FillGenerator::PositionReference;
using Content = FillGenerator::ContentType;

class FillEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({800, 600});
        generator->setPage(page);
        generator->setUndoManager(page->undoManager(), page);
        generator->setReferenceRect(page->extent());
    }
    void TearDown() override { editor.reset(); }

    // Sets the segment switch before show(), so the first layout already has the right number of
    // gradient segments. The returned reference is good only until the next load() or
    // editor.reset().
    FillGeneratorViewController& load(bool hideShaped = true) {
        editor = std::make_unique<FillGeneratorViewController>(generator);
        editor->setHideShapeGradientButton(hideShaped);
        editor->resize(340, 520);
        editor->show();
        settle();
        return *editor;
    }

    // Types as a user would: selectAll() makes the first key replace the old text, Return commits
    // the entry, and settle() lets the editor react before the caller reads anything. Without the
    // selection the new digits would mix with the text already shown.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<FillGenerator> generator = FillGenerator::make();
    std::unique_ptr<FillGeneratorViewController> editor;
};

TEST_F(FillEditorTest, ContentTypeSwitchesPanelsAndFillsThePicker) {
    auto& e = load();
    EXPECT_TRUE(e.ui().colorSettingsPanel->isVisible());
    EXPECT_FALSE(e.ui().patternSettingsPanel->isVisible());
    EXPECT_FALSE(e.ui().gradientSettingsPanel->isVisible());
    EXPECT_EQ(e.ui().selectedContentTypeDescriptionLabel->text(), "Color");
    EXPECT_EQ(e.ui().colorButton->color(), generator->color());

    QTest::mouseClick(e.ui().selectedContentTypeControl->button(1), Qt::LeftButton);
    EXPECT_EQ(generator->contentType(), Content::pattern);
    ASSERT_TRUE(waitUntil([&] { return e.ui().patternSettingsPanel->isVisible(); }));
    EXPECT_FALSE(e.ui().colorSettingsPanel->isVisible());
    EXPECT_TRUE(e.patternsCollectionViewController().hasData());
    EXPECT_EQ(e.ui().patternLabel->text().toStdString(), generator->pattern()->localizedName());
    EXPECT_EQ(e.ui().patternWidthTextField->text(), QString::number(generator->pattern()->size().width));

    // Undo goes through the generator; the panel follows its notification.
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_TRUE(waitUntil([&] { return e.ui().colorSettingsPanel->isVisible(); }));
}

TEST_F(FillEditorTest, ScaleAndRotationFieldsWriteThePlacement) {
    generator->setContentType(Content::pattern);
    auto& e = load();
    e.ui().patternScaleSlider->setValue(static_cast<int>(FillGeneratorViewController::scaleSliderSteps));
    EXPECT_EQ(generator->patternTransform().scale(), (cg::Size{10, 10}));
    type(e.ui().patternScaleTextField, "0.5");
    EXPECT_EQ(generator->patternTransform().scale(), (cg::Size{0.5, 0.5}));
    ASSERT_TRUE(waitUntil([&] { return e.ui().patternWidthTextField->text() == "8"; }));

    struct Case {
        QString typed;
        double stored;
    };
    // The angle is rounded first and then brought into the range from 0 to just below 360: -30
    // gains a turn and gives 330, 725.04 becomes 725 and loses two turns to give 5, and 359.96
    // becomes 360, which has to be stored as 0. Wrapping before rounding would leave 360 in the
    // last case.
    for (const Case& c : {Case{"-30", 330}, Case{"725.04", 5}, Case{"359.96", 0}}) {
        type(e.ui().patternRotationTextField, c.typed);
        EXPECT_DOUBLE_EQ(generator->patternTransform().rotationAngle(), c.stored) << c.typed.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return e.ui().patternRotationSlider->value() == 0; }));

    type(e.ui().patternOriginXTextField, "12");
    type(e.ui().patternOriginYTextField, "-4");
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{12, -4}));
    // Text that is not a number writes nothing and is replaced by the model's value.
    type(e.ui().patternOriginXTextField, "twelve");
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{12, -4}));
    EXPECT_EQ(e.ui().patternOriginXTextField->text(), "12");
}

TEST_F(FillEditorTest, EndPointsShowPixelsOrPercentOfTheReference) {
    generator->setContentType(Content::gradient);
    generator->setGradientFromPoint({400, 600});
    auto& e = load();
    EXPECT_EQ(e.ui().gradientStartXTextField->text(), "400 px");
    EXPECT_EQ(e.ui().gradientStartYTextField->text(), "600 px");
    type(e.ui().gradientEndYTextField, "25 px");
    // The x of 0.5 is the end point's starting value, which typing y must leave alone. The unit in
    // "25 px" is accepted and not stored.
    EXPECT_EQ(generator->gradientToPoint(), (cg::Point{0.5, 25}));

    generator->setPositionReference(Ref::layer);
    generator->setGradientFromPoint({0.5, 1.0});
    ASSERT_TRUE(waitUntil([&] { return e.ui().gradientStartYTextField->text() == "100%"; }));
    type(e.ui().gradientStartXTextField, "50%");
    EXPECT_DOUBLE_EQ(generator->gradientFromPoint().x, 0.5);
    type(e.ui().gradientStartXTextField, "20");
    // With the layer as reference a bare number counts as percent too: 20 is stored as 20 / 100 =
    // 0.2, not as twenty times the layer's width.
    EXPECT_DOUBLE_EQ(generator->gradientFromPoint().x, 0.2);
}

TEST_F(FillEditorTest, ShapedGradientsHideTheEndPointsAndCanBeLeftOut) {
    generator->setContentType(Content::gradient);
    auto& hidden = load(true);
    EXPECT_EQ(hidden.ui().gradientTypeControl->segmentCount(), 5);
    // make_unique would build the second editor before the assignment destroyed the first, so the
    // reset keeps two editors from working on one generator. It also ends the life of the
    // reference in hidden.
    editor.reset();

    auto& e = load(false);
    ASSERT_EQ(e.ui().gradientTypeControl->segmentCount(), 6);
    EXPECT_TRUE(e.ui().gradientStartPanel->isVisible());
    QTest::mouseClick(e.ui().gradientTypeControl->button(5), Qt::LeftButton);
    EXPECT_EQ(generator->gradientType(), qic::GradientType::shaped);
    ASSERT_TRUE(waitUntil([&] { return !e.ui().gradientStartPanel->isVisible(); }));
    EXPECT_FALSE(e.ui().gradientEndPanel->isVisible());
    EXPECT_FALSE(e.ui().alignWithLayerPanel->isVisible());
    EXPECT_EQ(e.ui().gradientLabel->text().toStdString(), qic::localizedName(qic::GradientType::shaped));

    QTest::mouseClick(e.ui().gradientDitherButton->button(0), Qt::LeftButton);
    EXPECT_FALSE(generator->isDitheringGradient());
}

TEST_F(FillEditorTest, AlignmentSwitchesTheReferenceWithoutMovingTheFill) {
    generator->setContentType(Content::gradient);
    generator->setReferenceRect(cg::Rect{100, 100, 200, 100});
    // Against the rectangle at (100, 100), 200 wide and 100 high, this point is ((200 - 100) /
    // 200, (200 - 100) / 100) = (0.5, 1), which is why the start field shows 50% after the switch.
    generator->setGradientFromPoint({200, 200});
    auto& e = load();
    e.ui().alignWithLayerButton->click();
    EXPECT_EQ(generator->positionReference(), Ref::layer);
    EXPECT_EQ(generator->absoluteGradientFromPoint(), (cg::Point{200, 200}));
    ASSERT_TRUE(waitUntil([&] { return e.ui().gradientStartXTextField->text() == "50%"; }));
    e.ui().alignWithLayerButton->click();
    EXPECT_EQ(generator->positionReference(), Ref::absolute);
    EXPECT_EQ(generator->gradientFromPoint(), (cg::Point{200, 200}));

    // A refused switch is presented and changes nothing.
    std::string presented;
    e.presentError = [&](const std::exception& error) { presented = error.what(); };
    // Without a reference rectangle there is no size to divide by, so the point cannot be turned
    // into fractions and the switch ends in an error. The click itself has toggled the button by
    // then, so the editor has to uncheck it again.
    generator->setReferenceRect(std::nullopt);
    e.ui().alignWithLayerButton->click();
    EXPECT_FALSE(presented.empty());
    EXPECT_EQ(generator->positionReference(), Ref::absolute);
    EXPECT_FALSE(e.ui().alignWithLayerButton->isChecked());
}

TEST_F(FillEditorTest, ColoursAndPatternsComeFromTheirControls) {
    auto& e = load();
    fnd::NotificationCenter::defaultCenter().post(qik::ui::ColorButton::colorDidChangeNotification, e.ui().colorButton);
    EXPECT_EQ(generator->color(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1}));
    e.ui().colorControl->setColor({0, 1, 0, 1});
    EXPECT_EQ(generator->color(), (qic::PixelRGBA32{0, 1, 0, 1}));
    fnd::UserInfo info;
    // The colour may also travel as 16-bit pixels: 65535 is a full channel, so it arrives in the
    // generator as 1.0.
    info.emplace(std::string(qik::ui::colorUserInfoKey), qic::PixelRGBA16(65535, 0, 0, 65535));
    fnd::NotificationCenter::defaultCenter().post(qik::ui::ColorButton::colorDidChangeNotification, e.ui().colorButton,
                                                  info);
    EXPECT_EQ(generator->color(), (qic::PixelRGBA32{1, 0, 0, 1}));

    generator->setContentType(Content::pattern);
    ASSERT_TRUE(waitUntil([&] { return e.ui().patternSettingsPanel->isVisible(); }));
    const auto& second = qik::PatternManager::shared().groups().front().patterns.at(1);
    auto& picker = e.patternsCollectionViewController();
    picker.selectIndexPath({0, 1});
    EXPECT_EQ(generator->pattern(), second);
    // An index path outside the library selects nothing and changes nothing.
    picker.selectIndexPath({3, 0});
    // The two paths miss in different ways: section 3 relies on fewer than four groups, item 7 on
    // fewer than eight patterns in the first group. A library grown past that would turn them into
    // real picks.
    picker.selectIndexPath({0, 7});
    EXPECT_EQ(generator->pattern(), second);
    ASSERT_TRUE(waitUntil([&] { return e.ui().patternButton->pattern() == second; }));
}

TEST_F(FillEditorTest, DisabledEditorDisablesEveryControlAndPatternItem) {
    generator->setContentType(Content::pattern);
    auto& e = load();
    e.setEditable(false);
    e.updateControls();
    const auto& ui = e.ui();
    // The list type is spelled out because the controls have different classes. Some of them
    // belong to content types other than the pattern shown here; isEnabled() does not depend on
    // visibility, so they can be checked all the same.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui.selectedContentTypeControl, ui.colorButton, ui.colorControl, ui.patternButton, ui.patternScaleSlider,
             ui.patternRotationTextField, ui.gradientTypeControl, ui.gradientEditor, ui.gradientStartXTextField,
             ui.alignWithLayerButton}) {
        EXPECT_FALSE(w->isEnabled());
    }
    auto* model = static_cast<QStandardItemModel*>(ui.patternsCollectionView->model());
    int items = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->flags() & Qt::ItemIsSelectable) {
            ++items;
        }
    }
    EXPECT_EQ(items, 0);
}

TEST_F(FillEditorTest, AGeneratorWithoutPageLeavesThePanelAsItWas) {
    auto& e = load();
    const QString shown = e.ui().selectedContentTypeDescriptionLabel->text();
    generator->setPage(nullptr);
    generator->setContentType(Content::gradient);
    settle();
    EXPECT_EQ(e.ui().selectedContentTypeDescriptionLabel->text(), shown);
    EXPECT_TRUE(e.ui().colorSettingsPanel->isVisible());
    // A gone generator: actions do nothing.
    generator.reset();
    // No generator is left to compare with, so the test passes when the click and the settling
    // simply return. TearDown() then destroys the editor in the same state.
    QTest::mouseClick(e.ui().selectedContentTypeControl->button(2), Qt::LeftButton);
    settle();
}

TEST_F(FillEditorTest, Screenshots) {
    generator->setContentType(Content::gradient);
    generator->setGradientFromPoint({0, 0});
    auto& e = load(false);
    EXPECT_TRUE(screenshotLooksRight(e, "FillEditorGradient"));
    generator->setContentType(Content::pattern);
    ASSERT_TRUE(waitUntil([&] { return e.ui().patternSettingsPanel->isVisible(); }));
    // adjustSize() gives up the 340 by 520 set in load() for the size the layout asks for with the
    // pattern panel in it, and settle() lets that take effect before the picture is taken.
    e.adjustSize();
    settle();
    EXPECT_TRUE(screenshotLooksRight(e, "FillEditorPattern"));
}

} // namespace
