// EffectsViewController: the popover of a layer's effects. A switch turns the whole stack
// on or off; the list shows one row per effect, the top of the stack first, each the image
// framework's effect row (EffectsTableCellView: switch, name, description, following its
// effect and the layer's locks); the row under the pointer offers a trailing "Delete".
// Rows are never selected. The list grows with its rows up to ten and a half and scrolls
// beyond. It follows the layer's effect and fill-opacity notices on the main queue,
// inserting and removing the rows of effects that came and went (told apart by their
// identifiers). Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UUID.hpp"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QListView;
class QToolButton;

namespace qik {
class ImageLayer;
class LayerEffect;
} // namespace qik

namespace corvalo {

// The rows of the list: one identifier each, in the order shown.
class EffectsListModel final : public QAbstractListModel {
public:
    static constexpr int rowHeight = 28;
    using QAbstractListModel::QAbstractListModel;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const std::vector<fnd::UUID>& identifiers() const { return m_identifiers; }
    // Removes the rows that went and inserts those that came; a changed order of the rows
    // that stay resets the model.
    void apply(const std::vector<fnd::UUID>& identifiers);

private:
    std::vector<fnd::UUID> m_identifiers;
};

class EffectsViewController final : public QWidget {
public:
    static constexpr double maximumVisibleRows = 10.5;
    struct Ui {
        QCheckBox* effectsEnabledButton = nullptr;
        QListView* effectsTable = nullptr;
        QToolButton* deleteRowAction = nullptr;
    };

    explicit EffectsViewController(QWidget* parent = nullptr);
    ~EffectsViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] EffectsListModel& dataSource() const { return *m_model; }
    [[nodiscard]] const std::shared_ptr<qik::ImageLayer>& representedObject() const { return m_layer; }
    void setRepresentedObject(const std::shared_ptr<qik::ImageLayer>& layer);

    void toggleEffectsEnabled();
    // The effect a row shows; none when it is gone.
    [[nodiscard]] std::shared_ptr<qik::LayerEffect> effectAt(int row) const;
    // Whether the row offers "Delete", and doing it (nothing once it no longer may).
    [[nodiscard]] bool hasDeleteRowAction(int row) const;
    void performDeleteRowAction(int row);

private:
    void refresh();
    void queueRefresh();
    void stopObserving();
    void installRowViews(int first, int last);
    void updateDeleteButton(const QModelIndex& hovered);

    Ui m_ui;
    EffectsListModel* m_model = nullptr;
    std::shared_ptr<qik::ImageLayer> m_layer;
    std::vector<fnd::ObserverToken> m_observations;
    int m_deleteButtonRow = -1;
};

} // namespace corvalo
