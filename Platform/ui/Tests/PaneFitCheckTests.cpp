// The sidebar check of a pane: a pane laid out by its layouts within the width passes and is
// handed back as it was; one whose row needs more than the visible width fails, naming the
// horizontal scroll bar and the control out of sight; a control placed beyond the right edge
// by hand fails too.
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<QWidget> paneOfRow(int buttons) {
    auto pane = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(pane.get());
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    for (int i = 0; i < buttons; ++i) {
        auto* button = new QPushButton(QStringLiteral("Button %1").arg(i), pane.get());
        button->setMinimumWidth(90);
        row->addWidget(button);
    }
    return pane;
}

TEST(PaneFitCheck, APaneWithinTheWidthPassesAndIsHandedBack) {
    QWidget host;
    auto* pane = paneOfRow(2).release();
    pane->setParent(&host);
    EXPECT_TRUE(::ui::test::paneFitsSidebar(*pane, 316));
    EXPECT_EQ(pane->parentWidget(), &host);
}

TEST(PaneFitCheck, ARowWiderThanTheSidebarFailsNamingTheScrollBarAndTheHiddenControl) {
    const auto pane = paneOfRow(4);
    const auto result = ::ui::test::paneFitsSidebar(*pane, 316);
    ASSERT_FALSE(result);
    const std::string faults = result.message();
    EXPECT_NE(faults.find("horizontal scroll bar"), std::string::npos) << faults;
    EXPECT_NE(faults.find("Button 3"), std::string::npos) << faults;
    EXPECT_NE(faults.find("the pane needs"), std::string::npos) << faults;
}

TEST(PaneFitCheck, AControlPlacedBeyondTheRightEdgeFails) {
    QWidget pane;
    auto* label = new QLabel(QStringLiteral("Far out"), &pane);
    label->setGeometry(400, 10, 80, 20);
    const auto result = ::ui::test::paneFitsSidebar(pane, 316);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("Far out"), std::string::npos) << result.message();
}

} // namespace
