#include "CorvaloApp/Application/ApplicationRegistrations.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Resources/Icons.hpp"
#include "QuorvinImageKit/UI/Adjustments/AdjustmentPanes.hpp"
#include "QuorvinImageKit/UI/Filters/ConvolutionViewController.hpp"
#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/StylizeFilterPanes.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/GradientLibraryControl.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"
#include "QuorvinImageKit/UI/ResourceManager.hpp"
#include "QuorvinImageKit/UI/ToolPanels.hpp"
#include "Verdasel/Verdasel.hpp"

#include <memory>
#include <string>

namespace corvalo {

void installApplicationRegistrations() {
    // Tool groups build their sidebar panels, and tools see the event being dispatched.
    qik::ui::installToolPanels();
    // The program's own artwork replaces the framework's generic tiles.
    installToolIcons();
    installWindowActionPerformer();
    qik::ui::registerAdjustmentPanes();
    qik::ui::registerConvolutionFilterPane();
    qik::ui::registerDistortionFilterPanes();
    qik::ui::registerFillStrokeFilterPanes();
    qik::ui::registerStylizeFilterPanes();
    // Every gradient pane saves to and picks from the gradient library.
    qik::ui::installGradientLibraryControls();
    // The resource manager's Gradients tab browses and arranges the same library.
    qik::ui::ResourceManager::installGradientsTab([] {
        return std::make_unique<qik::ui::RessourcePickerViewController>(qik::GradientRessourcesManager::shared(),
                                                                        [](const std::string&) {});
    });
    // The colour triangle is a page of the shared colour dialog.
    verdasel::registerVerdasel();
}

} // namespace corvalo
