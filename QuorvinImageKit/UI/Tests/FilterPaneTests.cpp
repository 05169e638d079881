// Filter settings panes: the plain pane built from the settings a filter offers by key, the
// choice of a kind's own pane, and the generic view of image-graph filters.
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"
#include "QuorvinImageKit/UI/Filters/NewFilterViewController.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using qik::ui::FilterViewController;
using ::ui::test::settle;
using ::ui::test::waitUntil;

// A kind with a number (radius, 0 … 50) and a switch (sharp).
class SoftenFilter final : public qik::Filter {
public:
    // Setup runs after a shared_ptr owns the object. Inside the constructor shared_from_this()
    // would fail, and virtual calls would not reach a derived class.
    static std::shared_ptr<SoftenFilter> make(std::string_view nib = "SoftenFilter") {
        auto f = std::shared_ptr<SoftenFilter>(new SoftenFilter(nib));
        f->setUpDefaults();
        f->finishCreation();
        return f;
    }
    std::string_view name() const override { return "Soften"; }
    std::optional<std::string_view> settingsNibName() const override { return m_nib; }
    ci::Image filteredImage(const ci::Image& input) const override { return input; }
    std::shared_ptr<qik::Filter> copy() const override { return make(m_nib); }

    // The controls follow this order, so the tests find radius at index 0 and sharp at index 1.
    // Static storage keeps the span returned below valid for as long as the program runs.
    static constexpr std::array<qik::SettingDeclaration, 2> declarations{{
        {.key = "radius", .maximum = 50, .title = "Radius"},
        {.key = "sharp", .type = qik::SettingDeclaration::Type::toggle, .title = "Sharp"},
    }};
    std::span<const qik::SettingDeclaration> settingDeclarations() const override { return declarations; }
    // Settings travel as numbers, so the switch is reported as 1.0 or 0.0. A key this kind does
    // not know goes to the base class.
    std::optional<double> settingValue(std::string_view key) const override {
        if (key == "radius") {
            return m_radius;
        }
        if (key == "sharp") {
            return m_sharp ? 1.0 : 0.0;
        }
        return Filter::settingValue(key);
    }
    // An absent value changes nothing. For the switch, any number other than zero means on.
    void setSettingValue(std::string_view key, std::optional<double> value) override {
        if (!value) {
            return;
        }
        if (key == "radius") {
            setRadius(*value);
        } else if (key == "sharp") {
            setSharp(*value != 0);
        }
    }
    double radius() const { return m_radius; }
    void setRadius(double radius) {
        const double previous = m_radius;
        m_radius = std::clamp(radius, 0.0, 50.0);
        // The undo action calls the setter again, so undoing registers the opposite step, which
        // makes redo possible. Going from 50 to 10 records 50. The cast holds because the action
        // is registered on this very filter.
        registerSettingUndo([previous](Filter& f) { static_cast<SoftenFilter&>(f).setRadius(previous); });
        ownSettingDidChange();
    }
    bool sharp() const { return m_sharp; }
    void setSharp(bool sharp) {
        m_sharp = sharp;
        ownSettingDidChange();
    }

private:
    explicit SoftenFilter(std::string_view nib) : m_nib(nib) {}
    // A view, not a copy: the characters must outlive the filter. The tests pass string literals,
    // which do.
    std::string_view m_nib;
    double m_radius = 0;
    bool m_sharp = false;
};

// Counts refreshes and then lets the plain pane do its work. Its type also shows which factory
// made a pane, since a dynamic_cast tells it apart from the plain one.
class CountingPane final : public FilterViewController {
public:
    using FilterViewController::FilterViewController;
    void update() override {
        ++updates;
        FilterViewController::update();
    }
    int updates = 0;
};

class FilterPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({100, 100});
        filter->setPage(page);
        // Cleared after the filter joins the page, so the undo tests start from an empty history.
        page->undoManager()->removeAllActions();
    }
    // Selecting everything first makes the keys replace the old text instead of adding to it.
    // Return commits the value, and settling gives the pane's deferred refresh time to run.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    fnd::UndoManager& undo() { return *page->undoManager(); }

    // Declared before the filter, so it is destroyed after it.
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<SoftenFilter> filter = SoftenFilter::make();
};

TEST_F(FilterPaneTest, ThePlainPaneWritesThroughTheFilterAndFollowsAnUndo) {
    const auto pane = qik::ui::makeViewController(filter);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->nibName(), "SoftenFilter");
    QWidget* view = pane->view();
    view->show();
    settle();
    const auto& controls = pane->settingControls();
    ASSERT_EQ(controls.size(), 2u);
    // A number gets a slider with a text field, and a toggle gets a check box alone.
    ASSERT_TRUE(controls[0].slider && controls[0].field && !controls[0].checkBox);
    ASSERT_TRUE(controls[1].checkBox && !controls[1].slider);
    EXPECT_EQ(controls[0].label->text(), "Radius") << "the title, never the key";

    // A typed value beyond the bounds shows clamped in both controls.
    type(controls[0].field, "80");
    EXPECT_DOUBLE_EQ(filter->radius(), 50);
    ASSERT_TRUE(waitUntil([&] { return controls[0].field->text() == "50"; }));
    // Typing 80 is clamped to 50, the top of the range, so the slider stands at its last step.
    EXPECT_EQ(controls[0].slider->value(), FilterViewController::sliderSteps);

    // A cleared field writes nothing and shows the value again.
    controls[0].field->clear();
    QTest::keyClick(controls[0].field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(filter->radius(), 50);
    ASSERT_TRUE(waitUntil([&] { return controls[0].field->text() == "50"; }));

    controls[1].checkBox->setChecked(true);
    EXPECT_TRUE(filter->sharp());

    // Ends the undo group holding the earlier edits. Otherwise the undo below would take those
    // back along with the slider move.
    undo().runLoopCycle();
    // A fifth of the slider's travel on a range of 0 to 50 is a radius of 10.
    controls[0].slider->setValue(FilterViewController::sliderSteps / 5);
    EXPECT_DOUBLE_EQ(filter->radius(), 10);
    ASSERT_TRUE(waitUntil([&] { return controls[0].field->text() == "10"; }));
    undo().runLoopCycle();
    undo().undo();
    EXPECT_DOUBLE_EQ(filter->radius(), 50);
    EXPECT_TRUE(waitUntil([&] {
        return controls[0].field->text() == "50" && controls[0].slider->value() == FilterViewController::sliderSteps;
    }));
}

TEST_F(FilterPaneTest, TwoPanesOfOneFilterBothRefreshAfterAnUndo) {
    auto first = std::make_shared<CountingPane>(filter, "SoftenFilter");
    auto second = std::make_shared<CountingPane>(filter, "SoftenFilter");
    filter->addViewController(first);
    filter->addViewController(second);
    (void)first->view();
    (void)second->view();
    // The radius goes from 0 to 20, so the undo below must bring both fields back to 0.
    filter->setRadius(20);
    undo().runLoopCycle();
    settle();
    // Read after settling, so the refresh caused by setRadius() is already counted and cannot pass
    // for the one after the undo. Both panes were added and loaded alike, so one count serves for
    // both.
    const int before = first->updates;
    undo().undo();
    ASSERT_TRUE(waitUntil([&] { return first->updates > before && second->updates > before; }));
    EXPECT_EQ(second->settingControls()[0].field->text(), "0");
}

TEST_F(FilterPaneTest, AKindsOwnPaneIsChosenByItsIdentifierAndOneShotFiltersHaveNone) {
    qik::ui::registerFilterPane("CountedSoftenFilter", [](const std::shared_ptr<qik::Filter>& f, std::string nib) {
        return std::make_shared<CountingPane>(f, std::move(nib));
    });
    const auto own = SoftenFilter::make("CountedSoftenFilter");
    const auto pane = qik::ui::makeViewController(own);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(dynamic_cast<CountingPane*>(pane.get()));
    EXPECT_EQ(pane->filter(), own);
    // No factory is registered under this filter's identifier, so it gets the plain pane.
    EXPECT_FALSE(dynamic_cast<CountingPane*>(qik::ui::makeViewController(filter).get()));
    EXPECT_FALSE(qik::ui::makeViewController(qik::InvertFilter::make()));

    // The pane holds its filter weakly.
    const auto loose = qik::ui::makeViewController(SoftenFilter::make());
    EXPECT_FALSE(loose->filter());
    // The filter was a temporary that nothing else kept, so it is already destroyed. Updating
    // without one must simply return.
    loose->update();
}

// ---- image-graph filter views

class LevelFilter final : public qik::Filter {
public:
    static std::shared_ptr<LevelFilter> make() {
        auto f = std::shared_ptr<LevelFilter>(new LevelFilter);
        f->finishCreation();
        return f;
    }
    std::string_view name() const override { return "Level"; }
    qik::FilterApplication application() const override { return qik::FilterApplication::imageGraph; }
    double level() const { return m_level; }
    // Works with or without an undo manager: without one the level changes and nothing is
    // recorded. As with the radius, the undo action goes back through the setter, so the view is
    // told about that change too.
    void setLevel(double level) {
        const double previous = m_level;
        m_level = std::clamp(level, 0.0, 10.0);
        if (auto* um = undoManager()) {
            um->registerUndo<qik::Filter>(
                shared_from_this(), [previous](qik::Filter& f) { static_cast<LevelFilter&>(f).setLevel(previous); });
        }
        ownSettingDidChange();
    }
    ci::Image filteredImage(const ci::Image& input) const override { return input; }
    std::shared_ptr<qik::Filter> copy() const override { return make(); }

private:
    LevelFilter() = default;
    double m_level = 1;
};

class LevelView final : public qik::ui::NewFilterViewController<LevelFilter> {
public:
    using NewFilterViewController::NewFilterViewController;
    std::string_view viewNibName() const override { return "LevelView"; }
    // Writes to the field without a check, so it may run only after loadView() has made it.
    void update() override {
        ++updates;
        field->setText(QString::number(filter()->level()));
    }
    // Null until the view loads. The field is a child of the view, which deletes it.
    QLineEdit* field = nullptr;
    int updates = 0;

protected:
    QWidget* loadView() override {
        auto* view = new QWidget;
        field = new QLineEdit(view);
        return view;
    }
};

TEST(NewFilterViewController, FollowsTheFiltersChangesOnTheNextMainQueueTurn) {
    // Declared before the filter so that it outlives it. The filter is on no page here and is
    // given this manager directly.
    fnd::UndoManager undo;
    auto filter = LevelFilter::make();
    filter->setUndoManager(&undo);
    {
        LevelView view(filter);
        EXPECT_FALSE(view.isViewLoaded());
        (void)view.view();
        // Loading the view fills it once, without waiting for a change.
        EXPECT_EQ(view.updates, 1);
        EXPECT_EQ(view.field->text(), "1");

        // 25 is clamped to 10, which the view must show once the main queue has turned.
        filter->setLevel(25);
        EXPECT_EQ(view.updates, 1) << "the refresh is deferred";
        ASSERT_TRUE(waitUntil([&] { return view.field->text() == "10"; })) << "the view shows the clamped value";
        undo.runLoopCycle();
        undo.undo();
        ASSERT_TRUE(waitUntil([&] { return view.field->text() == "1"; }));
        // The dictionary leaves the level alone, so the field's text would stay "1" either way.
        // The number of updates is what shows the refresh.
        filter->setPresetProperties({{"Opacity", 0.5}});
        const int before = view.updates;
        ASSERT_TRUE(waitUntil([&] { return view.updates > before; })) << "a preset from elsewhere shows too";
        // Leaves a refresh pending as the view goes out of scope. Settling afterwards runs the
        // queue, and that refresh must not reach the destroyed view.
        filter->setLevel(3);
    }
    settle();
    filter->setUndoManager(nullptr);
}

} // namespace
