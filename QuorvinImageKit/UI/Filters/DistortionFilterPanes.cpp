/*
 * Adds a width field to the Bump pane and converts between that width and the filter's radius. An
 * edit sets the radius, and update() writes twice the radius back.
 */
#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"

#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Filters/FilterPaneFields.hpp"

#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>

namespace qik::ui {

QWidget* BumpFilterViewController::loadView() {
    QWidget* view = FilterViewController::loadView();
    // The band's width: twice the radius.
    m_ui.widthSection = new QWidget(view);
    auto* widthForm = new QFormLayout(m_ui.widthSection);
    widthForm->setContentsMargins(0, 0, 0, 0);
    m_ui.width = paneNumberField(m_ui.widthSection);
    widthForm->addRow(QString::fromStdString(localizedString("Width")), m_ui.width);
    // A typed width of 50 sets a radius of 25, which update() shows as 50 again. Text that gives
    // no number leaves the radius as it was.
    QObject::connect(m_ui.width, &QLineEdit::editingFinished, m_ui.widthSection, [this] {
        const auto filter = typedPaneFilter<BumpFilter>(*this);
        const auto v = typedPaneNumber(m_ui.width->text());
        if (filter && v) {
            filter->setRadius(*v / 2);
        }
    });
    addSection(m_ui.widthSection);
    return view;
}

void BumpFilterViewController::update() {
    FilterViewController::update();
    const auto filter = typedPaneFilter<BumpFilter>(*this);
    if (!filter || !m_ui.widthSection) {
        return;
    }
    // The section is hidden for other types, but its number is still written, so it is current
    // when the linear type returns.
    m_ui.widthSection->setVisible(filter->type() == BumpFilter::Type::linear);
    showPaneNumber(m_ui.width, 2 * filter->radius());
}

void registerDistortionFilterPanes() {
    registerFilterPane("BumpFilter", [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<BumpFilterViewController>(filter, std::move(nib));
    });
}

} // namespace qik::ui
