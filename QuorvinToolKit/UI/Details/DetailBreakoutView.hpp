// A collapsible detail section: a rounded box whose top edge rises to a small arrow that
// points at the control opening it (its item view), whose height animates between 0 and
// the height of its content, and whose collapsed state is remembered per section.
//
// The section's visible height is its fixed height ("the height constant"; 0 means
// collapsed). A section with an object name stores its state in the user defaults under
// "com.quorvin-it.QuorvinToolKit.DetailBreakoutView Collapsed " followed by
// "NSUserInterfaceItemIdentifier(_rawValue: <name>)"; without a name it stores nothing.
// Every change of isCollapsed posts detailViewDidToggle with the view as object. Animations
// last 0.075 s and are immediate when motion is reduced. Main thread only.
//
// Whoever builds a section (a form, or code) sets its item view, content view and name and
// then calls awakeFromNib(), which settles the section from the stored preference.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

class QSettings;
class QVariantAnimation;

namespace fnd {
class UserDefaults;
}

namespace qtk::ui {

// An item view that wants the arrow to point at part of itself.
class DetailBreakoutItem {
public:
    virtual ~DetailBreakoutItem() = default;
    // In the item view's own coordinates.
    [[nodiscard]] virtual QRectF detailBreakoutItemRect() const = 0;
};

class DetailBreakoutView : public QWidget {
public:
    static constexpr std::string_view detailViewDidToggle =
        "com.quorvin-it.QuorvinToolKit.DetailBreakoutView.detailViewDidToggle";
    static constexpr std::string_view autosaveKeyPrefix = "com.quorvin-it.QuorvinToolKit.DetailBreakoutView Collapsed ";
    static constexpr std::string_view restorationKey = "isCollapsed";
    static constexpr double arrowSize = 10;
    static constexpr int animationMilliseconds = 75;

    explicit DetailBreakoutView(QWidget* parent = nullptr);
    ~DetailBreakoutView() override;

    // The key of the stored state; empty without an object name.
    [[nodiscard]] std::string autosaveKey() const;

    [[nodiscard]] QWidget* itemView() const { return m_itemView; }
    void setItemView(QWidget* view);
    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    // Follows the content view's size from now on.
    void setContentView(QWidget* view);
    [[nodiscard]] bool isCollapsed() const { return m_isCollapsed; }
    // Posts detailViewDidToggle on every assignment, changed or not.
    void setCollapsed(bool collapsed);
    [[nodiscard]] double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    [[nodiscard]] QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    [[nodiscard]] QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor& color);
    // The expanded height that expanding restores.
    [[nodiscard]] double expandedHeight() const { return m_height; }
    void setExpandedHeight(double height) { m_height = height; }
    [[nodiscard]] int heightConstant() const { return m_heightConstant; }

    void toggle();
    // With the Alt (Option) key held, also collapses or expands the sibling sections.
    void collapse();
    void expand();
    void contentViewFrameDidChange();
    void awakeFromNib();

    void encodeRestorableState(QSettings& state) const;
    void restoreState(const QSettings& state);

    // Where the arrow's tip is, in the view's coordinates (y downwards: the tip is on y 0).
    [[nodiscard]] QPointF arrowTip() const;

    // Where the state is stored; the standard defaults unless told otherwise.
    void setUserDefaults(fnd::UserDefaults& defaults) { m_defaults = &defaults; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void collapse(bool animated);
    void expand(bool animated);
    [[nodiscard]] std::vector<DetailBreakoutView*> siblingDetailBreakoutViews() const;
    void setHeightConstant(int height);
    QVariantAnimation* animateHeight(int from, int to);
    void setSubviewsHidden(bool hidden);
    void store();

    QPointer<QWidget> m_itemView;
    QPointer<QWidget> m_contentView;
    bool m_isCollapsed = true;
    double m_cornerRadius = 0;
    QColor m_shadowColor;
    QColor m_highlightColor;
    double m_height = 0;
    // −1 until the section first fixes its height: the layout decides until then.
    int m_heightConstant = -1;
    QPointer<QVariantAnimation> m_animation;
    fnd::UserDefaults* m_defaults;
};

} // namespace qtk::ui
