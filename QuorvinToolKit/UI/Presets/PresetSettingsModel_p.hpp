// The rows of the save dialog's table: a check box for `included` beside the setting's
// display name. Changes of the flags (by the user or by All and None) reach the view as
// dataChanged, without a reset.
#pragma once

#include "QuorvinToolKit/UI/Presets/PresetSheetLayout_p.hpp"

#include <QAbstractListModel>

#include <vector>

#include <memory>

namespace qtk::ui {

class PresetSettingsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    PresetSettingsModel(const std::vector<PresetSettingPtr>& rows, QObject* parent)
        : QAbstractListModel(parent), m_rows(rows) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setAllIncluded(bool included);

private:
    const std::vector<PresetSettingPtr>& m_rows;
};

} // namespace qtk::ui
