// The colour-label picker of the context menu and its swatch logic, as a real widget.
#include "CorvaloApp/LayerPanel/ColorTableCellView.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLocale>
#include <QMouseEvent>
#include <QTest>
#include <QWidgetAction>

namespace corvalo::test {
namespace {

class LabelPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The picker starts hovered where the pointer was last seen: away from it, with no
        // modifier held, whatever an earlier test clicked.
        QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(-10000, -10000), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(qApp, &move);
        QCursor::setPos(-10000, -10000);
        item.setData(0);
        QObject::connect(&item, &QAction::triggered, &item, [this] { triggeredTags.push_back(item.data().toInt()); });
        QPalette colors = picker.palette();
        colors.setColor(QPalette::Window, QColor(100, 100, 100));
        picker.setPalette(colors);
        picker.setAutoFillBackground(true);
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    }
    QPoint centre(int label) const { return picker.labels()[static_cast<std::size_t>(label)].rect.center(); }
    // Inside the swatch's halo, outside the swatch itself.
    QPoint haloPoint(int label) const {
        return picker.labels()[static_cast<std::size_t>(label)].rect.topLeft() + QPoint(10, 2);
    }
    QColor pixel(QPoint at) { return picker.grab().toImage().pixelColor(at); }

    QWidgetAction item{nullptr};
    LabelPicker picker{&item};
    std::vector<int> triggeredTags;
};

TEST_F(LabelPickerTest, HitTestsTheSwatchesInTheirRow) {
    EXPECT_EQ(picker.size(), LabelPicker::pickerSize);
    EXPECT_EQ(picker.hitTest(centre(5)), 5);
    EXPECT_EQ(picker.hitTest(centre(0)), 0);
    // Between "None" and "Red" lies a gap.
    EXPECT_EQ(picker.hitTest(QPoint(40, centre(0).y())), std::nullopt);
    EXPECT_EQ(picker.hitTest(QPoint(centre(3).x(), 5)), std::nullopt);
}

TEST_F(LabelPickerTest, ReleasingOnThePressedSwatchSelectsBlinksAndSendsTheItem) {
    QTest::mousePress(&picker, Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(picker.trackedLabelIndex(), 5);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(picker.selectedLabelIndex(), 5);
    EXPECT_EQ(picker.blinkCount(), 0);
    EXPECT_EQ(picker.trackedLabelIndex(), std::nullopt);
    EXPECT_TRUE(triggeredTags.empty());
    QTRY_COMPARE_WITH_TIMEOUT(triggeredTags.size(), 1U, 2000);
    EXPECT_EQ(triggeredTags.front(), 5);
    EXPECT_EQ(picker.blinkCount(), std::nullopt);
}

TEST_F(LabelPickerTest, PressingOneSwatchAndReleasingOnAnotherSelectsNothing) {
    QTest::mousePress(&picker, Qt::LeftButton, {}, centre(1));
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(picker.selectedLabelIndex(), 0);
    EXPECT_EQ(picker.blinkCount(), std::nullopt);
    QTest::qWait(LabelPicker::blinkIntervalMilliseconds * (LabelPicker::blinkFrames + 3));
    EXPECT_TRUE(triggeredTags.empty());
    // A press in the gap tracks nothing, so the swatch released on is chosen.
    QTest::mousePress(&picker, Qt::RightButton, {}, QPoint(40, centre(0).y()));
    QTest::mouseRelease(&picker, Qt::RightButton, {}, centre(4));
    EXPECT_EQ(picker.selectedLabelIndex(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(triggeredTags.size(), 1U, 2000);
    EXPECT_EQ(triggeredTags.front(), 4);
}

TEST_F(LabelPickerTest, HalosMarkTheSelectionUnlessMixed) {
    item.setData(3);
    picker.update();
    EXPECT_NE(pixel(haloPoint(3)), QColor(100, 100, 100));
    EXPECT_EQ(pixel(haloPoint(2)), QColor(100, 100, 100));
    item.setData(-1);
    picker.update();
    for (int label = 0; label < 8; ++label) {
        EXPECT_EQ(pixel(haloPoint(label)), QColor(100, 100, 100)) << label;
    }
    // Hovering lights the swatch under the pointer.
    QMouseEvent move(QEvent::MouseMove, centre(6), picker.mapToGlobal(centre(6)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&picker, &move);
    EXPECT_EQ(picker.mouseOverLabelIndex(), 6);
    EXPECT_NE(pixel(haloPoint(6)), QColor(100, 100, 100));
}

TEST_F(LabelPickerTest, ADisabledItemIsMutedAndInert) {
    const QColor lively = pixel(centre(1));
    item.setEnabled(false);
    item.setData(1);
    picker.update();
    const QColor muted = pixel(centre(1));
    EXPECT_LT(muted.red() - muted.blue(), lively.red() - lively.blue());
    EXPECT_EQ(pixel(haloPoint(1)), QColor(100, 100, 100));
    QTest::mousePress(&picker, Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(picker.trackedLabelIndex(), std::nullopt);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, centre(5));
    EXPECT_EQ(picker.selectedLabelIndex(), 1);
    EXPECT_EQ(picker.blinkCount(), std::nullopt);
}

TEST(LabelPickerQuotesTest, NamesAreQuotedAsTheLocaleQuotes) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(quotationDelimiters(), std::make_pair(QString::fromUtf8("\u201c"), QString::fromUtf8("\u201d")));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(quotationDelimiters(), std::make_pair(QString::fromUtf8("\u201e"), QString::fromUtf8("\u201c")));
    QLocale::setDefault(QLocale::system());
}

} // namespace
} // namespace corvalo::test
