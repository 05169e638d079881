// ResourceManager: the one window of the program in which the user browses and manages the
// resource libraries, a tab each (a toolbar of checkable buttons over the pages): Brushes,
// the brush library's picker beside the picked brush; Patterns, the pattern picker over the
// whole pattern library; and Gradients, the page that the gradient library's picker
// provides (installGradientsTab; until it is installed the tab says where the gradients
// will be).
//
// Made once on first use and kept; its window is named
// "com.quorvin-it.QuorvinImageKit.ResourceManager", which restoration asks for; its size,
// place and tab are kept in the settings under that name. Showing it while it is visible
// (shown and not minimised) flashes it. Main thread.
#pragma once

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

class QListView;
class QMainWindow;
class QWidget;

namespace qik::ui {

class BrushResourcesController;
class PatternPickerController;

class ResourceManager {
public:
    static constexpr std::string_view windowIdentifier = "com.quorvin-it.QuorvinImageKit.ResourceManager";
    static constexpr std::string_view patternsTabIdentifier =
        "com.quorvin-it.QuorvinImageKit.ResourceManager.PatternsTabItem";
    static constexpr std::string_view brushesTabIdentifier =
        "com.quorvin-it.QuorvinImageKit.ResourceManager.BrushesTabItem";
    static constexpr std::string_view gradientsTabIdentifier =
        "com.quorvin-it.QuorvinImageKit.ResourceManager.GradientsTabItem";

    // Makes the Gradients tab's page; the gradient library installs its picker here.
    using TabFactory = std::function<std::unique_ptr<QWidget>()>;
    static void installGradientsTab(TabFactory factory);

    [[nodiscard]] static ResourceManager& shared();
    ResourceManager();
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The window, made on first use.
    [[nodiscard]] QMainWindow& window();
    [[nodiscard]] bool isWindowLoaded() const { return m_window != nullptr; }
    [[nodiscard]] bool isWindowVisible() const;
    // Shows and raises the window; flashes it when it was visible already. Answers whether
    // it flashed.
    bool showWindow();
    // The window for a restored identifier; another identifier is the internal-inconsistency
    // error.
    [[nodiscard]] std::variant<QWidget*, ImageKitError> restoreWindow(std::string_view identifier);

    [[nodiscard]] std::string selectedTab() const;
    void selectTab(std::string_view identifier);
    // The Patterns tab's grid and its picker, once the window is loaded.
    [[nodiscard]] QListView* patternsCollectionView() const;
    [[nodiscard]] PatternPickerController* patternsController() const { return m_patterns.get(); }
    // The Brushes tab's page, once the window is loaded.
    [[nodiscard]] BrushResourcesController* brushesController() const { return m_brushes; }

private:
    void loadWindow();

    QMainWindow* m_window = nullptr;
    std::unique_ptr<PatternPickerController> m_patterns;
    BrushResourcesController* m_brushes = nullptr;
};

} // namespace qik::ui
