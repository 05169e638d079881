// ExposureGammaViewController: the settings pane of the Exposure & Gamma adjustment. The
// plain pane's slider and number field each for exposure (the slider spans −4…4 stops, the
// field takes −20…20), offset (−0.5…0.5) and gamma, whose slider runs on −log10 of the gamma
// (0.01 at the right end, 9.99 at the left, 1 in the middle), as the filter declares them;
// then one row per eyedropper target
// (black, gray, white point): a colour well and a check button that arms the eyedropper.
// Arming one disarms the others (the filter has a single armed target); clicking the armed
// one again disarms it. A colour picked in a well becomes the filter's target colour (and
// so the user's preference).
//
// Every value goes through the filter's setters, which record the undo; the pane follows
// the filter on the next turn of the main queue. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <array>

class QAbstractButton;
class QLineEdit;
class QSlider;

namespace qik::ui {

class ColorButton;

class ExposureGammaViewController final : public FilterViewController {
    Q_OBJECT

public:
    static constexpr int gammaSliderSteps = sliderSteps;

    ExposureGammaViewController(const std::shared_ptr<Filter>& filter, std::string nibName);
    ~ExposureGammaViewController() override;

    void update() override;

    // The rows' controls, for the tests and the hosts' key-view loops.
    struct ValueRow {
        QSlider* slider = nullptr;
        QLineEdit* field = nullptr;
    };
    struct TargetRow {
        ColorButton* well = nullptr;
        QAbstractButton* eyedropper = nullptr;
    };
    struct Ui {
        ValueRow exposure;
        ValueRow offset;
        ValueRow gamma;
        // Black, gray, white.
        std::array<TargetRow, 3> targets{};
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    // The eyedropper buttons' action: toggles the target of the row.
    void defineColorPoint(ToneColorTarget target);
    // A well's colour-change notice: that row's target colour becomes the colour.
    void takeColorFromNotification(const fnd::Notification& notification);

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] std::shared_ptr<ExposureGammaFilter> exposureFilter() const;

    Ui m_ui;
    std::vector<fnd::ObserverToken> m_wellObservations;
    bool m_isRefreshing = false;
};

} // namespace qik::ui
