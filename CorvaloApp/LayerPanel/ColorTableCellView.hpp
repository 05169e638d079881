// ColorTableCellView: the cell of a layer row's checkbox column. It paints the layer's
// colour label as a solid block (nothing for none) and follows the layer's label, and it
// holds the row's visibility checkbox, whose check mark it keeps equal to the layer's
// isTurnedOn. The outline hands it the layer through setObjectValue. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Layers/ColorLabel.hpp"

#include <QWidget>

#include <memory>
#include <vector>

namespace qik {
class ImageLayer;
}

namespace corvalo {

class LayerCheckbox;
class LayerPanelHost;

// The system colour of a label; invalid for none.
[[nodiscard]] QColor colorOfLabel(qik::ColorLabel label);

class ColorTableCellView final : public QWidget {
public:
    explicit ColorTableCellView(LayerPanelHost& host, QWidget* parent = nullptr);
    ~ColorTableCellView() override;

    [[nodiscard]] const std::shared_ptr<qik::ImageLayer>& objectValue() const { return m_layer; }
    void setObjectValue(const std::shared_ptr<qik::ImageLayer>& layer);
    [[nodiscard]] qik::ColorLabel colorLabel() const { return m_colorLabel; }
    [[nodiscard]] LayerCheckbox& checkbox() const { return *m_checkbox; }
    [[nodiscard]] LayerPanelHost& host() const { return m_host; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stopObserving();
    void takeFromLayer();

    LayerPanelHost& m_host;
    std::shared_ptr<qik::ImageLayer> m_layer;
    std::vector<fnd::ObserverToken> m_observations;
    qik::ColorLabel m_colorLabel = qik::ColorLabel::none;
    LayerCheckbox* m_checkbox;
};

} // namespace corvalo
