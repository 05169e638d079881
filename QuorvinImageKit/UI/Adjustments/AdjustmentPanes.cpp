#include "QuorvinImageKit/UI/Adjustments/AdjustmentPanes.hpp"

#include "QuorvinImageKit/UI/Adjustments/CurvesFilterViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/LevelsViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/ToneAdjustmentPanes.hpp"
#include "QuorvinImageKit/UI/ColorLookup/ColorLookupFilterViewController.hpp"

namespace qik::ui {

void registerAdjustmentPanes() {
    registerCurvesFilterPane();
    registerLevelsPane();
    registerToneAdjustmentPanes();
    registerColorAdjustmentPanes();
    registerColorLookupFilterPane();
}

} // namespace qik::ui
