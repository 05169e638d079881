// The tool palette: the popup that lists the tools of one group, each its icon and name,
// marks the group's selected tool, and on a press selects the pressed tool and closes.
// Unselected icons are drawn as templates (their alpha in the palette's text colour), the
// selected one in its own colours; the tool's icon itself is never changed.
//
// The palette sees tools and groups through PaletteTool and PaletteToolGroup, the least it
// needs of the tool framework. Main thread.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFrame;
class QLabel;

namespace corvalo {

class PaletteTool {
public:
    virtual ~PaletteTool() = default;
    // The class name, what the group selects by.
    [[nodiscard]] virtual std::string name() const = 0;
    [[nodiscard]] virtual std::string localizedName() const = 0;
    [[nodiscard]] virtual std::optional<QImage> icon() const = 0;
};

class PaletteToolGroup {
public:
    virtual ~PaletteToolGroup() = default;
    [[nodiscard]] virtual std::vector<std::shared_ptr<PaletteTool>> tools() const = 0;
    [[nodiscard]] virtual std::int64_t selectedToolIndex() const = 0;
    virtual void selectToolByName(std::string_view name) = 0;
};

// The icon as a template: its alpha filled with the colour.
[[nodiscard]] QImage templateImage(const QImage& icon, const QColor& color);

class ToolSelectionViewController;

class ToolSelectionItem final : public QWidget {
public:
    ToolSelectionItem(ToolSelectionViewController& owner, std::weak_ptr<PaletteTool> tool, QWidget* parent);

    [[nodiscard]] bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    // What the item shows: the icon as drawn (none without one) and the name.
    [[nodiscard]] const QImage& shownIcon() const { return m_shownIcon; }
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] std::shared_ptr<PaletteTool> tool() const { return m_tool.lock(); }
    void updateAppearance();

protected:
    // The press selects at once, without waiting for the release.
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ToolSelectionViewController& m_owner;
    std::weak_ptr<PaletteTool> m_tool;
    bool m_isSelected = false;
    QFrame* m_box;
    QLabel* m_image;
    QLabel* m_name;
    QImage m_shownIcon;
};

class ToolSelectionViewController final : public QWidget {
public:
    // A popup of its own window, shown by the tool selector next to the group's button.
    ToolSelectionViewController(std::weak_ptr<PaletteToolGroup> toolGroup, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<ToolSelectionItem*>& items() const { return m_items; }
    // Selects the item's tool in the group, moves the mark to it and closes the palette.
    void selectItem(ToolSelectionItem& item);

private:
    std::weak_ptr<PaletteToolGroup> m_toolGroup;
    std::vector<ToolSelectionItem*> m_items;
};

} // namespace corvalo
