// The screenshot check finds what a person would see wrong in a panel: a blank picture, a
// child outside its parent or over its sibling, a label or button cut short, an item view row
// narrower than its text; a panel laid out by its layouts passes.
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ::ui::test::screenshotLooksRight;

// A small panel laid out by its layout: a label, a button and a list, all at their sizes.
std::unique_ptr<QWidget> screenshotPanel() {
    auto panel = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(panel.get());
    auto* label = new QLabel("Opacity of the layer", panel.get());
    label->setObjectName("opacityLabel");
    layout->addWidget(label);
    layout->addWidget(new QPushButton("Apply", panel.get()));
    auto* list = new QListWidget(panel.get());
    list->setObjectName("list");
    list->addItems({"Background", "Sky"});
    layout->addWidget(list);
    panel->resize(280, 220);
    panel->show();
    ::ui::test::settle();
    return panel;
}

std::string screenshotFaults(QWidget& widget) {
    const auto result = screenshotLooksRight(widget, "ScreenshotCheck");
    return result ? std::string() : result.message();
}

TEST(ScreenshotCheck, APanelLaidOutByItsLayoutsPasses) {
    auto panel = screenshotPanel();
    EXPECT_TRUE(screenshotLooksRight(*panel, "ScreenshotCheck"));
}

TEST(ScreenshotCheck, EachKindOfFaultIsNamed) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> breakIt;
        const char* expected; // a part of the message
    };
    const std::vector<Case> cases = {
        {"a label cut short",
         [](QWidget& panel) {
             auto* label = panel.findChild<QLabel*>("opacityLabel");
             panel.layout()->removeWidget(label);
             label->setGeometry(10, 10, 30, label->height());
         },
         "needs"},
        {"a child outside its parent",
         [](QWidget& panel) {
             auto* label = new QLabel("Far", &panel);
             label->setGeometry(panel.width() - 10, 10, 40, 20);
             label->show();
         },
         "leaves its parent"},
        {"siblings over each other",
         [](QWidget& panel) {
             auto* over = new QLabel("Over", &panel);
             over->setGeometry(panel.findChild<QLabel*>("opacityLabel")->geometry().topLeft().x(),
                               panel.findChild<QLabel*>("opacityLabel")->geometry().topLeft().y(), 50, 20);
             over->show();
         },
         "overlap"},
        {"a row narrower than its text",
         [](QWidget& panel) {
             auto* list = panel.findChild<QListWidget*>("list");
             list->addItem("A layer whose name runs far beyond the width of the panel it is in");
         },
         "row \"A layer whose name"},
        {"a blank picture",
         [](QWidget& panel) {
             for (auto* child : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                 child->hide();
             }
         },
         "one flat colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = screenshotPanel();
        c.breakIt(*panel);
        ::ui::test::settle();
        EXPECT_NE(screenshotFaults(*panel).find(c.expected), std::string::npos) << screenshotFaults(*panel);
    }
}

// Content in a scroll area may run below its viewport, not beside it.
TEST(ScreenshotCheck, AScrolledPaneMayBeTallerButNotWiderThanItsViewport) {
    QScrollArea area;
    area.resize(200, 100);
    auto* content = new QWidget;
    content->setFixedSize(180, 400);
    area.setWidget(content);
    area.show();
    ::ui::test::settle();
    EXPECT_TRUE(screenshotLooksRight(area, "ScreenshotCheckScroll"));
    content->setFixedSize(320, 400);
    ::ui::test::settle();
    EXPECT_NE(screenshotFaults(area).find("wide in a viewport"), std::string::npos) << screenshotFaults(area);
}

} // namespace
