// The window-modal dialogs that change a page's format: BitDepthDialogController (8 or 16 bits
// per channel) and ColorSpaceDialogController (convert into, or assign, an RGB colour space).
// Each changes the selected page or, with its all-pages box, every page: the box shows only
// for documents of two pages or more and is forced on for a saved document whose type cannot
// keep pages of different formats. OK (result 1) changes page after page, each one undo group
// of its own page; the first failure is presented and stops the rest. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qik {
class Page;
}

namespace corvalo {

class PageDialogHost;

// The all-pages box of a format dialog, in its container.
struct AllPagesOption {
    QWidget* container = nullptr;
    QCheckBox* box = nullptr;
};

class BitDepthDialogController final : public QDialog {
public:
    [[nodiscard]] static BitDepthDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);

    QComboBox* bitDepthButton = nullptr;
    AllPagesOption allPages;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    BitDepthDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page, QWidget& window);
    void sheetDidEnd(int returnCode);

    std::shared_ptr<PageDialogHost> m_host;
    std::weak_ptr<qik::Page> m_page;
};

class ColorSpaceDialogController final : public QDialog {
public:
    // The intent tag that assigns the space without converting the values.
    static constexpr int assignTag = -1;

    [[nodiscard]] static ColorSpaceDialogController* make(std::shared_ptr<PageDialogHost> host, QWidget& window);

    QLabel* currentColorSpaceLabel = nullptr;
    QComboBox* colorSpacesButton = nullptr;
    QLabel* renderingIntentLabel = nullptr;
    QComboBox* renderingIntentButton = nullptr;
    QLabel* noColorValueConversionLabel = nullptr;
    AllPagesOption allPages;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    ColorSpaceDialogController(std::shared_ptr<PageDialogHost> host, std::shared_ptr<qik::Page> page, QWidget& window);
    void updateRenderingIntentButton();
    void sheetDidEnd(int returnCode);

    std::shared_ptr<PageDialogHost> m_host;
    std::weak_ptr<qik::Page> m_page;
    // The spaces of the menu's items, each item's data its index here.
    std::vector<cg::ColorSpace> m_spaces;
};

} // namespace corvalo
