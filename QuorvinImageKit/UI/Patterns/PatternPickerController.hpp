// PatternPickerController: fills a list view (icon mode) with the pattern library: one header
// row per group that holds patterns, followed by its patterns as thumbnails. Index paths count
// those sections only, so an empty group has none. It selects the row of its target's pattern
// on reload, reports the user's choice by posting selectionDidChangeNotification (object: the
// controller), and reloads whenever the library changes.
//
// Patterns drag out as their keyed form and a promised pattern file. Dropped patterns, pattern
// files and promised files join the library's custom group at its end, in drag and file order
// (a damaged file gives the patterns before the damage); drags from a list view (another
// picker's, or this one) are refused. The item menu deletes a pattern of the custom group.
// Main thread.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <memory>
#include <optional>
#include <string_view>

class QListView;
class QMenu;
class QMimeData;
class QObject;
class QStandardItemModel;
class QWidget;

namespace qik {
class FillGenerator;
}

namespace qik::ui {

struct IndexPath {
    int section = 0;
    int item = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

class PatternPickerController {
public:
    static constexpr std::string_view selectionDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PatternPickerCollectionViewController.selectionDidChange";

    PatternPickerController();
    ~PatternPickerController();
    PatternPickerController(const PatternPickerController&) = delete;
    PatternPickerController& operator=(const PatternPickerController&) = delete;

    struct Ui {
        QListView* collectionView = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // Takes the view over: its model, selection, drags and drops, and the item menu.
    void setCollectionView(QListView* view);
    [[nodiscard]] std::shared_ptr<FillGenerator> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<FillGenerator>& target) { m_target = target; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // Passed on to every item of the view.
    void setEnabled(bool enabled);
    // Fills the view from the library and selects the target's pattern.
    void reloadData();
    [[nodiscard]] bool hasData() const;

    [[nodiscard]] int numberOfSections() const;
    [[nodiscard]] int numberOfItems(int section) const;
    // The pattern at the index path; none outside the sections.
    [[nodiscard]] std::shared_ptr<Pattern> pattern(const IndexPath& path) const;
    [[nodiscard]] std::optional<IndexPath> selectedIndexPath() const;
    [[nodiscard]] std::shared_ptr<Pattern> selectedPattern() const;
    // Selects the row of the index path (none for an index path outside the library).
    void selectIndexPath(const IndexPath& path);

    // The item's menu: "Delete" for a pattern of the custom group, else nothing in it.
    [[nodiscard]] std::unique_ptr<QMenu> makeItemMenu(const IndexPath& path, QWidget* parent) const;
    // Whether a drag from `source` with this data would be taken.
    [[nodiscard]] static bool acceptsDrop(const QMimeData& data, const QObject* source);
    // Adds the drop's patterns to the library; answers whether any was added.
    bool performDrop(const QMimeData& data, const QObject* source);

    // Headers span the view's width, so that each group starts a line; the view's resizing
    // calls it.
    void updateHeaderWidths();

private:
    void selectionChanged();

    Ui m_ui;
    QStandardItemModel* m_model = nullptr;
    QObject* m_viewFilter = nullptr;
    std::weak_ptr<FillGenerator> m_target;
    bool m_enabled = true;
    bool m_reloading = false;
    fnd::ObserverToken m_libraryObservation;
};

} // namespace qik::ui
