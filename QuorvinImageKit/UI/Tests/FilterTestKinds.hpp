// Filters and a preset store for the filter tool pane and filter dialog tests: a kind with
// one number, presets and the answers a test chooses; an image-graph kind with a small pane;
// a store whose lists the test sets and which records what is saved; a bundle of string
// tables written for the test.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace filtertest {

// A plain aggregate, so a test names just the answers it wants to change and the rest keep their
// defaults. The identifier is a view and needs characters that outlive the filter, such as a
// literal.
struct TintAnswers {
    bool presets = true;
    bool replace = true;
    bool reset = true;
    std::string_view nib = "TintFilter";
};

// Inverts colours; its one setting "amount" (0 … 100) records undo like any kind.
class TintFilter final : public qik::Filter {
public:
    static std::shared_ptr<TintFilter> make(TintAnswers answers = {}) {
        auto f = std::shared_ptr<TintFilter>(new TintFilter(answers));
        f->setUpDefaults();
        f->finishCreation();
        return f;
    }
    std::string_view name() const override { return "Tint"; }
    std::optional<std::string_view> settingsNibName() const override { return m_answers.nib; }
    bool hasPresets() const override { return m_answers.presets; }
    bool supportsReplaceBlendMode() const override { return m_answers.replace; }
    bool hasResetButton() const override { return m_answers.reset; }
    ci::Image filteredImage(const ci::Image& input) const override { return input.applyingFilter("CIColorInvert"); }
    std::shared_ptr<qik::Filter> copy() const override { return make(m_answers); }

    static constexpr qik::SettingDeclaration amountSetting{.key = "amount", .maximum = 100, .title = "Amount"};
    // A span over a single static object, which stays valid after the call.
    std::span<const qik::SettingDeclaration> settingDeclarations() const override { return {&amountSetting, 1}; }
    std::optional<double> settingValue(std::string_view key) const override {
        return key == "amount" ? std::optional(m_amount) : Filter::settingValue(key);
    }
    // An absent amount is passed to the base class, just like an unknown key.
    void setSettingValue(std::string_view key, std::optional<double> value) override {
        if (key == "amount" && value) {
            setAmount(*value);
        } else {
            Filter::setSettingValue(key, value);
        }
    }
    double amount() const { return m_amount; }
    // Clamps before storing and records the former value for undo. From 50, setting 130 stores 100
    // and records 50. Undoing calls this setter again, so that step is recorded in turn.
    void setAmount(double amount) {
        const double previous = m_amount;
        m_amount = std::clamp(amount, 0.0, 100.0);
        registerSettingUndo([previous](Filter& f) { static_cast<TintFilter&>(f).setAmount(previous); });
        ownSettingDidChange();
    }
    fnd::plist::Dictionary presetProperties(bool includingDefaults) const override {
        fnd::plist::Dictionary d = Filter::presetProperties(includingDefaults);
        // Written whether or not defaults are asked for, so a preset saved at 50 still carries its
        // amount.
        d.set("Amount", m_amount);
        return d;
    }
    void setPresetProperties(const fnd::plist::Dictionary& properties) override {
        Filter::setPresetProperties(properties);
        // An amount that is missing or not a double is skipped: nothing is added to the list and
        // the setting stays as it is.
        if (const auto* v = properties.find("Amount"); v && v->is<double>()) {
            // Noted before the setter clamps it, so the list holds the value as the preset gave
            // it.
            applied.push_back(*v->getIf<double>());
            setAmount(*v->getIf<double>());
        }
    }

    // The amounts of every preset dictionary applied, in order.
    std::vector<double> applied;

private:
    explicit TintFilter(TintAnswers answers) : m_answers(answers) {}
    TintAnswers m_answers;
    // The dialog tests rely on this start value: they expect 50 after a hover without preview and
    // after a reset.
    double m_amount = 50;
};

class GraphFilter final : public qik::Filter {
public:
    static std::shared_ptr<GraphFilter> make() { return std::shared_ptr<GraphFilter>(new GraphFilter); }
    std::string_view name() const override { return "Graph"; }
    qik::FilterApplication application() const override { return qik::FilterApplication::imageGraph; }
    ci::Image filteredImage(const ci::Image& input) const override { return input; }
    std::shared_ptr<qik::Filter> copy() const override { return make(); }

private:
    GraphFilter() = default;
};

// The image-graph kind's pane: one empty view.
inline void registerGraphPane() {
    // The pane is registered under the same text that GraphFilter returns as its name.
    qik::ui::registerImageFilterPane("Graph", [](const std::shared_ptr<qik::Filter>&) {
        auto* view = new QWidget;
        view->setMinimumSize(120, 40);
        // The pane pairs a controller object with its view. There is nothing to control here, so a
        // bare QObject does.
        return qik::ui::ImageFilterPane{std::make_shared<QObject>(), view};
    });
}

// The key must be spelled exactly as TintFilter reads it back. With another spelling the preset
// would apply without changing the amount.
inline qtk::PresetPtr preset(std::string name, double amount) {
    return qtk::PresetManager::makePreset(name,
                                          {std::make_shared<qtk::PresetSetting>("Amount", fnd::plist::Value(amount))});
}

// Both lists are returned whatever identifier is asked for, so a test decides a menu's content by
// filling them before the menu is built.
class TestPresetStore final : public qtk::PresetManager {
public:
    std::vector<qtk::PresetPtr> builtins;
    std::vector<qtk::PresetPtr> customs;
    std::vector<std::string> askedIdentifiers;
    std::vector<fnd::plist::Dictionary> saved;

    std::vector<qtk::PresetPtr> builtinPresetsForIdentifier(std::string_view identifier, const fnd::Bundle&) override {
        // Noting each request lets a test tell that no presets menu was built, which an empty list
        // of presets would not show.
        askedIdentifiers.emplace_back(identifier);
        return builtins;
    }
    std::vector<qtk::PresetPtr> customPresetsForIdentifier(std::string_view) override { return customs; }
    // As a save sheet that the user confirms with the name "Saved".
    void savePreset(const fnd::plist::Dictionary& settings, std::string, QWidget*) override {
        saved.push_back(settings);
        std::vector<qtk::PresetSettingPtr> rows;
        for (const auto& [key, value] : settings) {
            rows.push_back(std::make_shared<qtk::PresetSetting>(key, value));
        }
        customs.push_back(makePreset("Saved", rows));
        // Posted last, because observers rebuild their menus from the custom presets, which must
        // already hold the new one.
        postPresetsDidChange();
    }
    void managePresets(std::string, QWidget*) override {}
    // Lets a test post the change without altering the lists.
    void announce() { postPresetsDidChange(); }
};

// A bundle whose English string table `table` holds the pairs.
inline std::shared_ptr<fnd::Bundle> bundleWithTable(const std::string& folderName, const std::string& table,
                                                    const std::vector<std::pair<std::string, std::string>>& pairs) {
    const auto root = ui::test::temporaryRoot() / folderName;
    std::filesystem::create_directories(root / "en.lproj");
    std::ofstream file(root / "en.lproj" / (table + ".strings"));
    for (const auto& [key, value] : pairs) {
        // Writes lines such as "Warm" = "Chaud"; with no escaping, so keys and values must not
        // contain quotes or backslashes.
        file << '"' << key << "\" = \"" << value << "\";\n";
    }
    // Closed before the bundle is made, so the text is on disk by the time the table is read.
    file.close();
    return std::make_shared<fnd::Bundle>(fnd::plist::Dictionary{}, std::vector<std::filesystem::path>{root});
}

// Titles of a menu, "-" for separators, hidden items left out.
inline std::vector<std::string> describe(const QMenu& menu) {
    std::vector<std::string> lines;
    for (QAction* a : menu.actions()) {
        if (!a->isVisible()) {
            continue;
        }
        lines.push_back(a->isSeparator() ? std::string("-") : a->text().toStdString());
    }
    return lines;
}

// Compares the whole text, counts hidden items too and returns the first match. Without a match
// the result is null, which a caller that triggers it directly must rule out by its choice of
// title.
inline QAction* itemTitled(const QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions()) {
        if (a->text() == title) {
            return a;
        }
    }
    return nullptr;
}

// The pointer as the open menu sees it.
inline void pointerAt(QMenu& menu, QPoint local) {
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(menu.mapToGlobal(local)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the menu has handled the move by the
    // next line. No real pointer moves.
    QApplication::sendEvent(&menu, &move);
}
// The item's rectangle comes from the menu's layout, so the menu should be open first.
inline void hover(QMenu& menu, QAction* item) { pointerAt(menu, menu.actionGeometry(item).center()); }
// Beyond the menu's items (the menu keeps the pointer while it is open).
inline void leaveItems(QMenu& menu) { pointerAt(menu, QPoint(menu.width() + 40, menu.height() + 40)); }
// popup() returns at once, unlike exec(), so the test can go on driving the menu. The result is
// false if it has not appeared within the wait.
inline bool open(QMenu& menu) {
    menu.popup(QPoint(40, 40));
    return ui::test::waitUntil([&] { return menu.isVisible(); });
}

} // namespace filtertest
