// The manage table's rows: the custom presets of one identifier as the store holds them,
// by name. Names can be edited in place (the store's cached preset changes and the write at
// the end of the manage dialog stores it). Rows drag as the private type carrying the row
// index set; a drop between rows moves them in the store, a drop onto a row is refused.
#pragma once

#include <QAbstractListModel>

#include <string>

namespace qtk {
class PresetManager;
}

namespace qtk::ui {

class PresetListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    PresetListModel(PresetManager& store, const std::string& identifier, QObject* parent)
        : QAbstractListModel(parent), m_store(store), m_identifier(identifier) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // The store's list changed behind the model's back.
    void reload();

signals:
    // After a drop moved rows: where the moved block now stands.
    void rowsMovedTo(int first, int count);

private:
    PresetManager& m_store;
    const std::string& m_identifier;
};

} // namespace qtk::ui
