/*
 * Registers a factory function for each of the two filter names; no pane is made here, and each
 * call of a factory builds a new one for the filter it is given.
 */
#include "QuorvinImageKit/UI/Adjustments/ToneAdjustmentPanes.hpp"

#include "QuorvinImageKit/UI/Adjustments/ExposureGammaViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/ThresholdViewController.hpp"

namespace qik::ui {

void registerToneAdjustmentPanes() {
    registerFilterPane("ExposureGammaFilter", [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<ExposureGammaViewController>(filter, std::move(nib));
    });
    registerFilterPane("ThresholdFilter", [](const std::shared_ptr<Filter>& filter, std::string nib) {
        return std::make_shared<ThresholdViewController>(filter, std::move(nib));
    });
}

} // namespace qik::ui
