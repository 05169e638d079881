// Pattern controls of the panels.
//
// PatternButton: a well that shows a pattern's tile; setting `pattern` redraws it and posts
// patternDidChangeNotification with the button as object (not when it is the same pattern).
//
// PatternPickerController: fills a list view with the pattern library, one header row per
// group followed by its patterns, and reports the user's choice as an index path (group,
// pattern) by posting selectionDidChange with itself as object. It reads the library when
// attached and on reloadData(); it selects the row of its target's pattern.
//
// Tiles are rendered once per pattern for display. Main thread.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <string_view>

class QListView;
class QStandardItemModel;

namespace qik {
class FillGenerator;
}

namespace qik::ui {

// The pattern's tile as a picture for the screen (top row first).
[[nodiscard]] QImage patternPicture(const Pattern& pattern, int side);

class PatternButton final : public QWidget {
public:
    static constexpr std::string_view patternDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PatternButton.patternDidChangeNotification";

    explicit PatternButton(QWidget* parent = nullptr);
    [[nodiscard]] const std::shared_ptr<Pattern>& pattern() const { return m_pattern; }
    void setPattern(const std::shared_ptr<Pattern>& pattern);
    [[nodiscard]] QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Pattern> m_pattern;
    QImage m_picture;
};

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

    [[nodiscard]] QListView* collectionView() const { return m_view; }
    // Takes the view over: its model, selection behaviour and the report of choices.
    void setCollectionView(QListView* view);
    [[nodiscard]] std::shared_ptr<FillGenerator> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<FillGenerator>& target) { m_target = target; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // Passed on to every item of the view.
    void setEnabled(bool enabled);
    // Fills the view from the library and selects the target's pattern.
    void reloadData();
    [[nodiscard]] bool hasData() const;

    [[nodiscard]] std::optional<IndexPath> selectedIndexPath() const;
    // Selects the row of the index path (none for an index path outside the library).
    void selectIndexPath(const IndexPath& path);

private:
    void selectionChanged();

    QListView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
    std::weak_ptr<FillGenerator> m_target;
    bool m_enabled = true;
    bool m_reloading = false;
};

} // namespace qik::ui
