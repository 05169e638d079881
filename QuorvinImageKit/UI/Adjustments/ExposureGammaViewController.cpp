/*
 * Extends the generated value rows of the base pane with three eyedropper rows, one colour well
 * and one pick button per target. Clicks go to defineColorPoint() and colours posted by the wells
 * to takeColorFromNotification(), and both write to the filter. update() shows the filter's state
 * in the same controls, with m_isRefreshing set so that colours posted meanwhile are not taken as
 * edits. The rows exist only after loadView().
 */
#include "QuorvinImageKit/UI/Adjustments/ExposureGammaViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <utility>

namespace qik::ui {

namespace {

// Shares its index with kTargetLabels and m_ui.targets, so index 1 is the gray target, the "Gray
// Point" label and the second row. A change in order has to be made in all three.
constexpr std::array<ToneColorTarget, 3> exposureGammaTargets{ToneColorTarget::black, ToneColorTarget::gray,
                                                              ToneColorTarget::white};
constexpr std::array<const char*, 3> kTargetLabels{"Black Point", "Gray Point", "White Point"};

} // namespace

ExposureGammaViewController::ExposureGammaViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {}

ExposureGammaViewController::~ExposureGammaViewController() {
    // The handlers capture `this`, so they must be gone before the pane is. The list is empty if
    // the view was never loaded.
    for (const auto& token : m_wellObservations) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

// Null both for no filter and for a filter of another kind; callers then leave the eyedropper rows
// alone.
std::shared_ptr<ExposureGammaFilter> ExposureGammaViewController::exposureFilter() const {
    return std::dynamic_pointer_cast<ExposureGammaFilter>(filter());
}

QWidget* ExposureGammaViewController::loadView() {
    // The value rows are the plain pane's, from the declared parameters (exposure, offset,
    // gamma on its logarithmic slider); the eyedropper rows follow them in the same form.
    QWidget* view = FilterViewController::loadView();
    // The cast is unchecked and relies on the base pane laying its view out as a form.
    auto* form = static_cast<QFormLayout*>(view->layout());
    const auto& controls = settingControls();
    // Pairs the named rows with the base pane's controls by position, so the filter has to declare
    // exposure, offset and gamma in that order. With fewer controls, the rows left over stay
    // unset.
    for (auto [row, index] : {std::pair{&m_ui.exposure, 0}, std::pair{&m_ui.offset, 1}, std::pair{&m_ui.gamma, 2}}) {
        if (static_cast<std::size_t>(index) < controls.size()) {
            *row = {controls[static_cast<std::size_t>(index)].slider, controls[static_cast<std::size_t>(index)].field};
        }
    }
    for (std::size_t i = 0; i < exposureGammaTargets.size(); ++i) {
        auto* line = new QWidget(view);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        TargetRow& row = m_ui.targets[i];
        row.well = new ColorButton(line);
        auto* eyedropper = new QToolButton(line);
        eyedropper->setCheckable(true);
        eyedropper->setText(QString::fromStdString(localizedString("Pick")));
        eyedropper->setToolTip(QString::fromStdString(localizedString(kTargetLabels[i])));
        row.eyedropper = eyedropper;
        layout->addWidget(row.well);
        layout->addWidget(eyedropper);
        layout->addStretch(1);
        form->addRow(new QLabel(QString::fromStdString(localizedString(kTargetLabels[i])), view), line);
        const ToneColorTarget target = exposureGammaTargets[i];
        // Uses clicked, not toggled, because setChecked() in update() emits toggled too, and a
        // refresh would then flip the armed target again.
        connect(eyedropper, &QToolButton::clicked, this, [this, target] { defineColorPoint(target); });
        m_wellObservations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            ColorButton::colorDidChangeNotification, row.well,
            [this](const fnd::Notification& n) { takeColorFromNotification(n); }));
    }
    return view;
}

void ExposureGammaViewController::update() {
    // The base refreshes the value rows first; only the eyedropper rows are left for the code
    // below.
    FilterViewController::update();
    const auto f = exposureFilter();
    if (!f || !isViewLoaded()) {
        return;
    }
    // Setting a well's colour can make it post a change, which takeColorFromNotification() drops
    // while this is set.
    m_isRefreshing = true;
    ToneTargetColors colors = f->targetColors();
    for (std::size_t i = 0; i < exposureGammaTargets.size(); ++i) {
        m_ui.targets[i].eyedropper->setChecked(f->colorTarget() == exposureGammaTargets[i]);
        // Dereferenced without a check, so black, gray and white must each have a slot in
        // ToneTargetColors. The slots point into the local copy, which lives until the end of the
        // function.
        m_ui.targets[i].well->setColor(*colors.color(exposureGammaTargets[i]));
    }
    m_isRefreshing = false;
}

void ExposureGammaViewController::defineColorPoint(ToneColorTarget target) {
    const auto f = exposureFilter();
    if (!f) {
        return;
    }
    // Picking the target that is already armed turns it off. The button has toggled its own check
    // mark by then, and the refresh below sets all three from the filter, which also unchecks the
    // one armed before.
    f->setColorTarget(f->colorTarget() == target ? ToneColorTarget::none : target);
    // The filter refreshes its panes later; the buttons show the choice now.
    update();
}

void ExposureGammaViewController::takeColorFromNotification(const fnd::Notification& notification) {
    const auto f = exposureFilter();
    if (!f || m_isRefreshing) {
        return;
    }
    const auto it = notification.userInfo.find(colorUserInfoKey);
    // Gives null for a missing entry as well as for one of another type, so one check covers both.
    const auto* color = it == notification.userInfo.end() ? nullptr : std::any_cast<qic::PixelRGBA32>(&it->second);
    if (!color) {
        return;
    }
    for (std::size_t i = 0; i < m_ui.targets.size(); ++i) {
        // One handler serves all three wells, so the sender's address decides which target the
        // colour belongs to. A notice from any other object changes nothing.
        if (notification.object == m_ui.targets[i].well) {
            // The set is read from the filter, changed in one slot and stored whole, so the other
            // two targets keep their colours.
            ToneTargetColors colors = f->targetColors();
            *colors.color(exposureGammaTargets[i]) = *color;
            f->setTargetColors(colors);
            return;
        }
    }
}

} // namespace qik::ui
