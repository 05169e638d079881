/*
 * Checks how collapsible detail sections keep, store, restore and announce their state, and how
 * detail boxes paint. The section tests build a button with its section in a shared window, wake
 * the section with awakeFromNib and then drive it by calls or by real clicks. Heights are read at
 * once under a still style, or waited for when the change is animated. Toggle notifications are
 * counted per section by an observer that lives as long as the fixture.
 */
#include "QuorvinToolKit/UI/Details/DetailBox.hpp"
#include "QuorvinToolKit/UI/Details/DetailBreakoutView.hpp"
#include "QuorvinToolKit/UI/Tests/StillStyle.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace qtk::ui;
using ::ui::test::screenshotLooksRight;
using ::ui::test::temporaryRoot;
using ::ui::test::waitUntil;

// Written out in full rather than built from parts: a change in the way keys are formed fails
// here, before states saved under the present key are no longer found.
const std::string abcKey =
    "com.quorvin-it.QuorvinToolKit.DetailBreakoutView Collapsed NSUserInterfaceItemIdentifier(_rawValue: abc)";

// Counts detailViewDidToggle per section.
class Toggles {
public:
    Toggles() {
        // The observer captures this, so the object must stay where it is and unregister before it
        // goes. Sections are told apart by the notification's object, the address of the view.
        m_token = fnd::NotificationCenter::defaultCenter().addObserver(
            DetailBreakoutView::detailViewDidToggle, nullptr,
            [this](const fnd::Notification& n) { ++counts[n.object]; });
    }
    ~Toggles() { fnd::NotificationCenter::defaultCenter().removeObserver(m_token); }
    std::map<const void*, int> counts;

private:
    fnd::ObserverToken m_token;
};

// A section below its button, with a content view 60 high, the way panels build them.
struct Section {
    // The widgets belong to their Qt parents, so they outlive this struct and go with the parent.
    // The struct only keeps pointers for the tests to reach them.
    explicit Section(QWidget* parent, fnd::UserDefaults& defaults, const QString& name = {}) {
        holder = new QWidget(parent);
        auto* layout = new QVBoxLayout(holder);
        button = new QPushButton("Details", holder);
        button->setCheckable(true);
        view = new DetailBreakoutView(holder);
        view->setObjectName(name);
        view->setUserDefaults(defaults);
        view->setCornerRadius(6);
        content = new QWidget(view);
        // Below the arrow and its 2 px gap, where the view's height makes room for it.
        content->setGeometry(0, static_cast<int>(DetailBreakoutView::arrowSize) + 2, 200, 60);
        view->setContentView(content);
        view->setItemView(button);
        layout->addWidget(button);
        layout->addWidget(view);
        // The view is also the context object, so the connection ends with it and the captured
        // pointer is never used after that.
        QObject::connect(button, &QPushButton::clicked, view, [v = view] { v->toggle(); });
    }
    QWidget* holder;
    QPushButton* button;
    DetailBreakoutView* view;
    QWidget* content;
};

// Members are destroyed in reverse order: the observer goes first, then the window with its
// sections, and last the defaults those sections were given.
class DetailSections : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 400);
        window.show();
    }
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    QWidget window;
    Toggles toggles;
};

// The value is stored before awakeFromNib, which applies it without animation: height, content and
// button can be checked right after the call.
TEST_F(DetailSections, StateIsStoredUnderTheIdentifiersKeyAndSettlesTheSection) {
    Section named(&window, *defaults, "abc");
    EXPECT_EQ(named.view->autosaveKey(), abcKey);
    struct Case {
        std::optional<fnd::plist::Value> stored;
        bool collapsed;
    };
    // A stored value that is no boolean leaves the section to its own (collapsed) flag.
    for (const Case& c : {Case{true, true}, Case{false, false}, Case{fnd::plist::Value("no"), true}}) {
        defaults->set(abcKey, *c.stored);
        Section section(&window, *defaults, "abc");
        section.view->awakeFromNib();
        EXPECT_EQ(section.view->isCollapsed(), c.collapsed);
        EXPECT_EQ(section.view->heightConstant(), c.collapsed ? 0 : 100) << "content 60 + 40";
        EXPECT_EQ(section.content->isHidden(), c.collapsed);
        EXPECT_EQ(section.button->isChecked(), !c.collapsed);
        EXPECT_EQ(defaults->object(abcKey), fnd::plist::Value(c.collapsed));
    }

    // Separate defaults are needed here, because the shared ones have already been written to by
    // the loop above.
    const auto untouched = fnd::UserDefaults::makeForTesting();
    Section anonymous(&window, *untouched);
    anonymous.view->awakeFromNib();
    anonymous.view->expand();
    anonymous.view->collapse();
    EXPECT_TRUE(anonymous.view->autosaveKey().empty());
    EXPECT_FALSE(std::filesystem::exists(untouched->file())) << "nothing stored without an identifier";
}

// Each call posts, whether or not it changes anything: one collapse of a collapsed section and two
// expansions make the count of 3 at the end.
TEST_F(DetailSections, CollapsingTwiceKeepsTheConstraintButStillPostsAndStores) {
    Section section(&window, *defaults, "twice");
    section.view->awakeFromNib();
    // setChecked does not emit clicked, so the section is not toggled. The button now disagrees
    // with the section on purpose, which shows whether collapse touches it.
    section.button->setChecked(true);
    toggles.counts.clear();
    section.view->collapse();
    EXPECT_EQ(section.view->heightConstant(), 0);
    EXPECT_TRUE(section.button->isChecked()) << "the button is left alone";
    EXPECT_EQ(toggles.counts[section.view], 1);
    EXPECT_EQ(defaults->object(section.view->autosaveKey()), fnd::plist::Value(true));

    // Expanding always shows the subviews, expanded already or not.
    section.view->expand();
    // Hidden behind the section's back, so that only the second expand can bring the content back.
    section.content->hide();
    section.view->expand();
    EXPECT_FALSE(section.content->isHidden());
    EXPECT_EQ(toggles.counts[section.view], 3);
}

TEST_F(DetailSections, AnimatedCollapseTakesItsTimeUnlessMotionIsReduced) {
    Section section(&window, *defaults);
    section.view->awakeFromNib();
    section.view->expand();
    // The collapse must start from the full height, so the expansion has to finish first.
    ASSERT_TRUE(waitUntil([&] { return section.view->heightConstant() == 100; }, 1s));
    section.view->collapse();
    EXPECT_TRUE(section.view->isCollapsed()) << "the flag changes at once";
    EXPECT_FALSE(section.content->isHidden()) << "the content goes when the animation ends";
    ASSERT_TRUE(waitUntil([&] { return section.content->isHidden(); }, 1s));
    EXPECT_EQ(section.view->heightConstant(), 0);

    // With this style the heights are final as soon as the call returns, so no waiting is needed
    // below.
    test::StillStyle still;
    section.view->setStyle(&still);
    section.view->expand();
    EXPECT_EQ(section.view->heightConstant(), 100);
    section.view->collapse();
    EXPECT_EQ(section.view->heightConstant(), 0);
    EXPECT_TRUE(section.content->isHidden());
    // A widget does not own its style. The view lives on in the fixture's window after this local
    // style is gone, so it must let go of it first.
    section.view->setStyle(nullptr);
}

// The click lands on the middle section only, so the collapse of the other two has to come from
// the Alt key. A count of 1 for each also rules out a section being toggled twice, the clicked one
// included.
TEST_F(DetailSections, AltCollapsesEverySectionOfTheStackOnce) {
    auto* stack = new QWidget(&window);
    auto* layout = new QVBoxLayout(stack);
    std::vector<std::unique_ptr<Section>> sections;
    for (int i = 0; i < 3; ++i) {
        sections.push_back(std::make_unique<Section>(stack, *defaults));
        layout->addWidget(sections.back()->holder);
        sections.back()->view->awakeFromNib();
        sections.back()->view->expand();
    }
    stack->show();
    test::StillStyle still;
    for (auto& s : sections) {
        s->view->setStyle(&still);
    }
    // The expansions of the setup have posted as well; clearing leaves only what the click causes.
    toggles.counts.clear();
    QTest::mouseClick(sections[1]->button, Qt::LeftButton, Qt::AltModifier);
    for (auto& s : sections) {
        EXPECT_TRUE(s->view->isCollapsed());
        EXPECT_EQ(toggles.counts[s->view], 1);
    }
    // Without Alt only the one section changes.
    QTest::mouseClick(sections[0]->button, Qt::LeftButton);
    EXPECT_FALSE(sections[0]->view->isCollapsed());
    EXPECT_TRUE(sections[2]->view->isCollapsed());
    for (auto& s : sections) {
        s->view->setStyle(nullptr);
    }
}

TEST_F(DetailSections, ContentSizeFollowsWhileExpandedAndStateRestores) {
    Section section(&window, *defaults);
    // A child added to a window that is already visible stays hidden until it is shown itself, and
    // Qt holds back resize events from hidden widgets.
    section.holder->show();
    section.view->awakeFromNib();
    test::StillStyle still;
    section.view->setStyle(&still);
    section.view->expand();
    section.content->resize(200, 80);
    EXPECT_EQ(section.view->heightConstant(), 92) << "content 80 + arrow 10 + 2";
    section.view->collapse();
    // A hidden content view reports its new size when it shows again, before the
    // expanded height is used.
    section.content->resize(200, 30);
    EXPECT_EQ(section.view->heightConstant(), 0);
    section.view->expand();
    // The new content height of 30 plus the same 12 for arrow and gap; a result of 92 would mean
    // the old size was still in use.
    EXPECT_EQ(section.view->heightConstant(), 42);
    section.view->collapse();

    QSettings state(QString::fromStdString((temporaryRoot() / "restore.ini").string()), QSettings::IniFormat);
    section.view->encodeRestorableState(state);
    EXPECT_TRUE(state.value("isCollapsed").toBool());
    // The saved state is turned round, so restoring has to expand a section that is collapsed at
    // this point; otherwise the check could pass without any restoring.
    state.setValue("isCollapsed", false);
    section.view->restoreState(state);
    EXPECT_FALSE(section.view->isCollapsed());
    EXPECT_EQ(section.view->heightConstant(), 42);
    section.view->setStyle(nullptr);
}

TEST_F(DetailSections, ArrowPointsAtTheItemOrAtTheMiddleWhenTheItemIsElsewhere) {
    Section section(&window, *defaults);
    section.holder->setGeometry(0, 0, 300, 200);
    section.button->setFixedWidth(80);
    section.view->awakeFromNib();
    test::StillStyle still;
    section.view->setStyle(&still);
    section.view->expand();
    // Lets the layout place button and view before their positions are compared.
    QApplication::processEvents();
    // Button and view are siblings with different origins, so both points are mapped to the
    // window. One pixel of tolerance covers rounding to whole pixels.
    const QPoint buttonCentre = section.button->mapTo(&window, section.button->rect().center());
    const QPoint tipInWindow = section.view->mapTo(&window, section.view->arrowTip().toPoint());
    EXPECT_NEAR(tipInWindow.x(), buttonCentre.x(), 1);
    EXPECT_TRUE(screenshotLooksRight(*section.holder, "DetailBreakoutView"));

    // This button sits in another top-level window, so it has no place in the section's own and
    // the arrow falls back to half the width.
    QWidget elsewhere;
    auto* foreign = new QPushButton("Far", &elsewhere);
    section.view->setItemView(foreign);
    EXPECT_DOUBLE_EQ(section.view->arrowTip().x(), section.view->width() / 2.0);
    section.view->setStyle(nullptr);
}

TEST(DetailBox, SecondaryLinesLookLikeLinesAndOnlyThreeStylesExist) {
    EXPECT_EQ(DetailBox::styleFromRawValue(0), DetailBox::Style::lined);
    EXPECT_EQ(DetailBox::styleFromRawValue(2), DetailBox::Style::rounded);
    EXPECT_EQ(DetailBox::styleFromRawValue(3), std::nullopt);
    EXPECT_EQ(DetailBox::styleFromRawValue(-1), std::nullopt);
    DetailBox lined(nullptr, DetailBox::Style::lined);
    DetailBox secondary(nullptr, DetailBox::Style::linedSecondary);
    DetailBox rounded(nullptr, DetailBox::Style::rounded);
    for (DetailBox* box : {&lined, &secondary, &rounded}) {
        box->resize(60, 30);
    }
    // grab paints a widget without showing it. In a box of 60 by 30, the point (30, 15) is the
    // centre and stands for the fill, which the edge and corner pixels are compared with.
    const QImage a = lined.grab().toImage();
    EXPECT_EQ(a, secondary.grab().toImage());
    EXPECT_NE(a.pixelColor(30, 0), a.pixelColor(30, 15)) << "a line along the top";
    EXPECT_EQ(a.pixelColor(0, 15), a.pixelColor(30, 15)) << "no line along the sides";
    const QImage r = rounded.grab().toImage();
    EXPECT_EQ(r.pixelColor(30, 15), a.pixelColor(30, 15));
    EXPECT_NE(r.pixelColor(0, 0), r.pixelColor(30, 15)) << "rounded corners";
}

} // namespace
