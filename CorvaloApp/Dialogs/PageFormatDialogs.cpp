/*
 * Runs the two dialogs that change the bit depth or the colour space of one page or of the whole
 * document. Each make returns null without a page; otherwise the dialog fills its controls from
 * that page and keeps only a weak reference to it. Both buttons call done, and the finished signal
 * leads to sheetDidEnd, which applies the choice for result 1 if the page still exists. The pages
 * come from changedPages, which reads the box set up by makeAllPagesOption. The first page that
 * fails ends the run.
 */
#include "CorvaloApp/Dialogs/PageFormatDialogs.hpp"

#include "CorvaloApp/Dialogs/PageDialogHost.hpp"
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"
#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageDepthAndColorSpace.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalo {

namespace {

constexpr fnd::LogCategory pageFormatLog{"com.quorvin-it.Corvalo", "PageFormat"};

// The pages a change goes to: every page of the container with the box on, else the page.
std::vector<std::shared_ptr<qik::Page>> changedPages(const PageDialogHost& host, const std::shared_ptr<qik::Page>& page,
                                                     const AllPagesOption& option) {
    // Without a container a ticked box still yields the one page. The list is returned by value,
    // so the caller's loop is not disturbed if the container's own list changes.
    const auto container = host.pageContainer();
    if (option.box->isChecked() && container) {
        return container->pages();
    }
    return {page};
}

// The box sits in a container widget so that both are hidden together for a single page. Its state
// counts even while hidden, because changedPages reads the box and not its visibility.
AllPagesOption makeAllPagesOption(QDialog& dialog, const PageDialogHost& host, const QString& title) {
    AllPagesOption option;
    option.container = new QWidget(&dialog);
    option.container->setObjectName("allPagesButtonContainer");
    auto* layout = new QVBoxLayout(option.container);
    layout->setContentsMargins(0, 0, 0, 0);
    option.box = new QCheckBox(title, option.container);
    option.box->setObjectName("allPagesButton");
    layout->addWidget(option.box);
    const auto container = host.pageContainer();
    const AllPagesFacts facts{container ? static_cast<std::size_t>(container->count()) : 1, host.fileType(),
                              host.hasFileLocation()};
    option.container->setVisible(facts.pageCount > 1);
    // Where the document's type forces one format on all its pages, the box is ticked and locked,
    // so that OK cannot change a single page alone.
    if (pageFormatChangeIsForcedOnAllPages(facts, host.mixedPageTypes())) {
        option.box->setChecked(true);
        option.box->setEnabled(false);
    }
    return option;
}

} // namespace

// --- Bit depth

BitDepthDialogController* BitDepthDialogController::make(std::shared_ptr<PageDialogHost> host, QWidget& window) {
    // The page is fetched before the host is moved into the constructor, which relies on both
    // being non-null. The new dialog belongs to the window as its parent; showing it is left to
    // the caller.
    auto page = host ? host->page() : nullptr;
    if (!page) {
        return nullptr;
    }
    return new BitDepthDialogController(std::move(host), std::move(page), window);
}

BitDepthDialogController::BitDepthDialogController(std::shared_ptr<PageDialogHost> host,
                                                   std::shared_ptr<qik::Page> page, QWidget& window)
    : QDialog(&window), m_host(std::move(host)), m_page(page) {
    setObjectName("BitDepthDialog");
    setWindowTitle(dialogText("Bit Depth", "Bit depth dialog title"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    bitDepthButton = new QComboBox(this);
    bitDepthButton->setObjectName("bitDepthButton");
    bitDepthButton->addItem(dialogText("8 Bits/Channel", "Bit depth"), 8);
    bitDepthButton->addItem(dialogText("16 Bits/Channel", "Bit depth"), 16);
    // findData gives -1 for a page whose depth is neither 8 nor 16, which leaves the pop-up with
    // nothing selected.
    bitDepthButton->setCurrentIndex(bitDepthButton->findData(page->bitDepth()));
    form->addRow(dialogText("Depth:", "Bit depth dialog"), bitDepthButton);
    layout->addLayout(form);
    allPages = makeAllPagesOption(*this, *m_host, dialogText("Change all pages", "Bit depth dialog"));
    layout->addWidget(allPages.container);
    const DialogButtons buttons = addOkCancelButtons(*this, *layout, [this](int code) { done(code); });
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    // Connected to finished and not to the buttons, so Escape arrives here too, with result 0.
    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
}

void BitDepthDialogController::sheetDidEnd(int returnCode) {
    // The page can go away while the dialog is open; OK then does nothing.
    const auto page = m_page.lock();
    if (returnCode != 1 || !page) {
        return;
    }
    // No selection becomes depth 0 and goes through the same support check as a real choice.
    const int depth = bitDepthButton->currentIndex() < 0 ? 0 : bitDepthButton->currentData().toInt();
    if (!qik::Page::isSupportingBitDepth(depth)) {
        pageFormatLog.log("Could not convert color depth.");
        return;
    }
    // Pages that already have the chosen depth are not left out here.
    for (const auto& each : changedPages(*m_host, page, allPages)) {
        try {
            qik::changeBithDepth(*each, depth);
        } catch (...) {
            m_host->presentError(std::current_exception());
            // Stops at the first failure: if the second of three pages throws, the first stays
            // changed and the third is not touched. changePageOrAllPages, by contrast, goes on
            // with the remaining pages.
            return;
        }
    }
}

// --- Colour space

ColorSpaceDialogController* ColorSpaceDialogController::make(std::shared_ptr<PageDialogHost> host, QWidget& window) {
    auto page = host ? host->page() : nullptr;
    if (!page) {
        return nullptr;
    }
    return new ColorSpaceDialogController(std::move(host), std::move(page), window);
}

// The page is copied into m_page, not moved, because the body still reads its colour space through
// the parameter.
ColorSpaceDialogController::ColorSpaceDialogController(std::shared_ptr<PageDialogHost> host,
                                                       std::shared_ptr<qik::Page> page, QWidget& window)
    : QDialog(&window), m_host(std::move(host)), m_page(page) {
    setObjectName("ColorSpaceDialog");
    setWindowTitle(dialogText("Color Space", "Colour space dialog title"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The display name: an untagged picture's device space is named as the menu names it.
    const auto name = qic::localizedName(page->colorSpace());
    currentColorSpaceLabel =
        new QLabel(name ? QString::fromStdString(*name) : dialogText("<unknown>", "Unknown color space name"), this);
    currentColorSpaceLabel->setObjectName("currentColorSpaceLabel");
    form->addRow(dialogText("Current:", "Colour space dialog"), currentColorSpaceLabel);
    colorSpacesButton = new QComboBox(this);
    colorSpacesButton->setObjectName("colorSpacesButton");
    int selected = -1;
    int srgb = -1;
    // The spaces by their place in the menu: an item's data is its index into m_spaces.
    for (const auto& entry : qic::rgbColorSpacesMenu()) {
        // An entry that carries no colour space is shown as a separator too, so each item that can
        // be chosen has a space in m_spaces.
        if (entry.kind == qic::ColorSpaceMenuEntry::Kind::separator || !entry.colorSpace) {
            colorSpacesButton->insertSeparator(colorSpacesButton->count());
            continue;
        }
        const int index = colorSpacesButton->count();
        // Separators take a place in the pop-up but none in m_spaces, so the two indexes drift
        // apart: after one space and a separator, the next space is item 2 with data 1.
        colorSpacesButton->addItem(QString::fromStdString(entry.title), static_cast<int>(m_spaces.size()));
        m_spaces.push_back(*entry.colorSpace);
        // The first match wins, should the menu list the same space twice.
        if (*entry.colorSpace == page->colorSpace() && selected < 0) {
            selected = index;
        }
        if (*entry.colorSpace == cg::ColorSpace::sRGB() && srgb < 0) {
            srgb = index;
        }
    }
    // Starts on the page's own space, else on sRGB. If the menu has neither, the index is -1,
    // nothing is selected, and OK only logs.
    colorSpacesButton->setCurrentIndex(selected >= 0 ? selected : srgb);
    form->addRow(dialogText("Convert to:", "Colour space dialog"), colorSpacesButton);
    renderingIntentButton = new QComboBox(this);
    renderingIntentButton->setObjectName("renderingIntentButton");
    // The tags from 1 to 4 are cast straight to cg::RenderingIntent in sheetDidEnd, so they must
    // keep that type's values; assignTag is no intent and is tested before the cast. Perceptual,
    // the first item added, is selected at the start.
    const std::pair<int, const char*> intents[] = {{3, "Perceptual"},
                                                   {2, "Relative Colorimetric"},
                                                   {1, "Absolute Colorimetric"},
                                                   {4, "Saturation"},
                                                   {assignTag, "Assign Without Converting"}};
    for (const auto& [tag, title] : intents) {
        renderingIntentButton->addItem(dialogText(title, "Rendering intent"), tag);
    }
    renderingIntentLabel = new QLabel(dialogText("Intent:", "Colour space dialog"), this);
    form->addRow(renderingIntentLabel, renderingIntentButton);
    noColorValueConversionLabel =
        new QLabel(dialogText("The colors are kept as they are: the page has no color management.",
                              "Colour space dialog, no conversion label"),
                   this);
    noColorValueConversionLabel->setObjectName("noColorValueConversionLabel");
    form->addRow(QString(), noColorValueConversionLabel);
    layout->addLayout(form);
    allPages = makeAllPagesOption(*this, *m_host, dialogText("Change all pages", "Colour space dialog"));
    layout->addWidget(allPages.container);
    const DialogButtons buttons = addOkCancelButtons(*this, *layout, [this](int code) { done(code); });
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    connect(colorSpacesButton, &QComboBox::activated, this, [this] { updateRenderingIntentButton(); });
    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
    // activated is emitted only when the user picks an item, so the first state has to be set by
    // hand.
    updateRenderingIntentButton();
}

// What counts is the page's present space, not the target picked in the pop-up. If the page is
// gone, the intent row is shown.
void ColorSpaceDialogController::updateRenderingIntentButton() {
    const auto page = m_page.lock();
    const bool unmanaged = page && page->colorSpace() == cg::ColorSpace::deviceRGB();
    // The label goes with its pop-up: without management there is no intent to choose.
    renderingIntentLabel->setVisible(!unmanaged);
    renderingIntentButton->setVisible(!unmanaged);
    noColorValueConversionLabel->setVisible(unmanaged);
}

void ColorSpaceDialogController::sheetDidEnd(int returnCode) {
    const auto page = m_page.lock();
    if (returnCode != 1 || !page) {
        return;
    }
    const int item = colorSpacesButton->currentIndex();
    const int spaceIndex = item < 0 ? -1 : colorSpacesButton->currentData().toInt();
    // Either pop-up without a selection ends here with a log entry and no alert, before a page is
    // touched.
    if (spaceIndex < 0 || static_cast<std::size_t>(spaceIndex) >= m_spaces.size() ||
        renderingIntentButton->currentIndex() < 0) {
        pageFormatLog.log("Could not convert color space.");
        return;
    }
    const cg::ColorSpace target = m_spaces[static_cast<std::size_t>(spaceIndex)];
    // Read also while the pop-up is hidden: a page without management takes the space as is.
    const int tag = renderingIntentButton->currentData().toInt();
    // One tag serves all the pages. When the dialog's page is unmanaged and the intent is hidden,
    // other pages of the document are still converted with the hidden pop-up's current intent.
    for (const auto& each : changedPages(*m_host, page, allPages)) {
        try {
            if (tag == assignTag) {
                qik::replaceColorSpace(*each, target);
            } else {
                qik::convertColorSpace(*each, target, static_cast<cg::RenderingIntent>(tag));
            }
        } catch (...) {
            m_host->presentError(std::current_exception());
            // Leaves the remaining pages alone after a failure; those already done keep their new
            // space.
            return;
        }
    }
}

} // namespace corvalo
