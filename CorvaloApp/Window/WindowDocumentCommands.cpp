// The window's routines that the command families share (the one sheet dialog, canvas and
// page operations) and the long commands of the File, Select and Pages menus: placing files,
// selecting a feature and adding an empty page. The long ones read and compute off the main
// thread under a cancellable progress dialog and change the model on the main queue only.
#include "CorvaloApp/Dialogs/CanvasAdjustmentProgress.hpp"
#include "CorvaloApp/Dialogs/DefringeDialogController.hpp"
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/Window/WindowCommands.hpp"
#include "CorvaloApp/Window/WindowPageDialogHost.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ShownLayerTitle.hpp"
#include "QuorvinImageKit/Page/FeatureSelection.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinToolKit/UI/Progress/RunWithProgressDialog.hpp"

#include <QFileDialog>
#include <QStringList>

namespace corvalo {

namespace {

using PlacedLayers = std::vector<std::shared_ptr<qik::ImageLayer>>;

// "*.png *.jpg …": the files a document opens, as the drops take them.
QString placeFilesNameFilter() {
    QStringList patterns;
    for (const auto& type : imageio::contentTypes()) {
        for (const auto extension : type.extensions) {
            patterns << "*." + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
        }
    }
    return QString::fromStdString(fnd::localizedString("Images", "Place panel file type filter")) + " (" +
           patterns.join(' ') + ")";
}

// A cancel is no error for the user: its line is written in its debug form instead.
void reportLongCommandFailure(const std::weak_ptr<ImageDocumentWindowController>& window, std::exception_ptr error,
                              const std::string& cancelLine) {
    try {
        std::rethrow_exception(error);
    } catch (const qtk::CancellationError&) {
        windowLog.log("\"" + cancelLine + "\"");
    } catch (...) {
        if (const auto controller = window.lock()) {
            controller->presentError(std::current_exception());
        }
    }
}

} // namespace

// --- Routines

void WindowCommands::showSheetDialog(const std::function<QDialog*(QWidget& window)>& makeDialog) {
    if (m_sheetController) {
        qik::systemBeep();
        return;
    }
    QWidget* window = m_controller.window();
    QDialog* dialog = window ? makeDialog(*window) : nullptr;
    if (!dialog) {
        return;
    }
    if (dialog->parentWidget() != window) {
        dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
    }
    dialog->setWindowModality(Qt::WindowModal);
    m_sheetController = dialog;
    const QPointer<QDialog> shown(dialog);
    QObject::connect(dialog, &QDialog::finished, window, [this, shown](int) {
        if (m_sheetController == shown) {
            m_sheetController = nullptr;
        }
        if (shown) {
            shown->deleteLater();
        }
    });
    dialog->open();
}

std::shared_ptr<PageDialogHost> WindowCommands::pageDialogHost() {
    return std::make_shared<WindowPageDialogHost>(m_controller);
}

void WindowCommands::performCanvasOperation(CanvasClass canvasClass, const CanvasOperation& operation) {
    const auto page = selectedPage();
    const auto most = m_controller.mostSelectedItem();
    auto canvas =
        page && most ? std::dynamic_pointer_cast<qik::PaintableCanvas>(m_controller.paintableCanvas(*most)) : nullptr;
    if (canvas && canvasClass == CanvasClass::image && !std::dynamic_pointer_cast<qik::PaintableImageCanvas>(canvas)) {
        canvas = nullptr;
    }
    if (!canvas) {
        presentError(internalInconsistencyError());
        return;
    }
    // The selection itself is worked on whole; anything else within the selection.
    const auto& selection = page->selectionMask();
    const bool isSelection = selection && std::dynamic_pointer_cast<qik::AlphaChannel>(most) == selection;
    const qik::PaintableMaskCanvas* mask = selection && !isSelection ? selection->canvas().get() : nullptr;
    presenting([&] { operation(*canvas, mask); });
}

void WindowCommands::performPageOperation(const std::function<void(const std::shared_ptr<qik::Page>&)>& operation) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    presenting([&] { operation(page); });
}

// --- Long canvas adjustments

namespace {

// The colour canvas edits of the most selected item go to, and the selection's canvas that
// limits them (none when the item is the selection itself); no canvas without a page, an
// item or a colour canvas.
struct ColorCanvasTarget {
    std::shared_ptr<qik::PaintableImageCanvas> canvas;
    std::shared_ptr<qik::PaintableMaskCanvas> mask;
};

ColorCanvasTarget colorCanvasTarget(ImageDocumentWindowController& controller, const std::shared_ptr<qik::Page>& page) {
    const auto most = controller.mostSelectedItem();
    auto canvas = page && most ? std::dynamic_pointer_cast<qik::PaintableImageCanvas>(controller.paintableCanvas(*most))
                               : nullptr;
    if (!canvas) {
        return {};
    }
    const auto& selection = page->selectionMask();
    const bool isSelection = selection && std::dynamic_pointer_cast<qik::AlphaChannel>(most) == selection;
    return {std::move(canvas), selection && !isSelection ? selection->canvas() : nullptr};
}

} // namespace

void WindowCommands::softenSkin() {
    const auto target = colorCanvasTarget(m_controller, selectedPage());
    QWidget* window = m_controller.window();
    if (!target.canvas || !window) {
        presentError(internalInconsistencyError());
        return;
    }
    const std::weak_ptr<ImageDocumentWindowController> weakWindow = m_controller.shared_from_this();
    runCanvasAdjustmentWithProgress(
        window, {fnd::localizedString("Soften Skin...", "Soften Skin progress dialog label."), "Soften skin canceled."},
        [target](qtk::ProgressIndicator&, const qtk::CancellationToken& token, auto done) {
            target.canvas->softenSkin(target.mask, token, std::move(done));
        },
        [weakWindow](std::exception_ptr error) {
            if (const auto controller = weakWindow.lock()) {
                controller->presentError(error);
            }
        });
}

void WindowCommands::showDefringeDialog() {
    const auto target = colorCanvasTarget(m_controller, selectedPage());
    QWidget* window = m_controller.window();
    if (!target.canvas || !window) {
        presentError(internalInconsistencyError());
        return;
    }
    const std::weak_ptr<ImageDocumentWindowController> weakWindow = m_controller.shared_from_this();
    auto* dialog =
        new DefringeDialogController(*window, target.canvas, target.mask, [weakWindow](std::exception_ptr error) {
            if (const auto controller = weakWindow.lock()) {
                controller->presentError(error);
            }
        });
    dialog->beginSheet();
}

// --- Place

void WindowCommands::placeFiles() {
    QWidget* window = m_controller.window();
    // Taken before the panel shows: choosing other rows meanwhile does not move the placement.
    const auto [group, index] = layerInsertionPoint();
    if (!window || !group) {
        return;
    }
    auto* panel = new QFileDialog(window);
    panel->setObjectName("placeFilesPanel");
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(placeFilesNameFilter());
    panel->setWindowTitle(QString::fromStdString(fnd::localizedString(
        "Choose images to be placed into this page.", "Message of the open file panel for placing files.")));
    panel->setLabelText(QFileDialog::Accept,
                        QString::fromStdString(fnd::localizedString(
                            "Place", "Place button text of the open file panel for placing files.")));
    const std::weak_ptr<ImageDocumentWindowController> weakWindow = m_controller.shared_from_this();
    QObject::connect(panel, &QFileDialog::filesSelected, window, [weakWindow, group, index](const QStringList& chosen) {
        const auto controller = weakWindow.lock();
        if (!controller) {
            return;
        }
        std::vector<std::filesystem::path> files;
        for (const QString& each : chosen) {
            files.emplace_back(each.toStdString());
        }
        controller->commands().placeFiles(std::move(files), group, index);
    });
    panel->open();
}

void WindowCommands::placeFiles(std::vector<std::filesystem::path> files, const std::shared_ptr<qik::GroupLayer>& group,
                                std::int64_t index) {
    const GroupLayerFromFileMaker maker = groupLayerFromFileMaker();
    if (!group || !maker) {
        presentError(internalInconsistencyError());
        return;
    }
    if (files.empty()) {
        return;
    }
    const std::string label = files.size() < 2
                                  ? fnd::localizedString("Place file...", "Place file progress dialog label.")
                                  : fnd::localizedString("Place files...", "Place files progress dialog label.");
    const std::weak_ptr<ImageDocumentWindowController> weakWindow = m_controller.shared_from_this();
    qtk::ui::runWithProgressDialog<PlacedLayers>(
        m_controller.window(), label,
        // Off the main thread: the layers read are new objects nothing else sees yet.
        [files = std::move(files), maker](qtk::ProgressIndicator& progress, const qtk::CancellationToken& token) {
            PlacedLayers placed;
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (auto layer = maker(files[i])) {
                    placed.push_back(std::move(layer));
                }
                const double fraction = static_cast<double>(i + 1) / static_cast<double>(files.size());
                dispatch::mainQueue()->async([&progress, fraction] { progress.setDoubleValue(fraction); });
                if (token.isCancelled()) {
                    throw qtk::CancellationError();
                }
            }
            return placed;
        },
        [weakWindow, group, index](qtk::ui::ProgressOutcome<PlacedLayers> outcome) {
            if (!outcome) {
                reportLongCommandFailure(weakWindow, outcome.error(), "Place Files canceled.");
                return;
            }
            const auto controller = weakWindow.lock();
            if (!controller || outcome->empty()) {
                return;
            }
            try {
                controller->selection().insertGroupLayers(*outcome, group, index);
                const auto page = controller->selectedPage();
                if (auto* manager = page ? page->undoManager() : nullptr) {
                    manager->setActionName(outcome->size() == 1
                                               ? fnd::localizedString("Place File", "Place Files undo")
                                               : fnd::localizedString("Place Files", "Place Files undo"));
                }
            } catch (...) {
                controller->presentError(std::current_exception());
            }
        });
}

// --- Feature selection

void WindowCommands::selectFeature(qik::SelectableFeature feature, const FeatureSelectionTexts& texts) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    qik::FeatureSelectionRecipe recipe;
    try {
        recipe = qik::featureSelectionRecipe(*page, feature);
    } catch (...) {
        presentError(std::current_exception());
        return;
    }
    const std::weak_ptr<ImageDocumentWindowController> weakWindow = m_controller.shared_from_this();
    qtk::ui::runWithProgressDialog<ci::Image>(
        m_controller.window(), texts.progressLabel,
        [recipe = std::move(recipe)](qtk::ProgressIndicator& progress, const qtk::CancellationToken& token) {
            const qik::SegmentationCancellationScope cancelling(token);
            const qik::SegmentationProgressScope reporting(progress);
            ci::Image mask = qik::segmentFeatureMask(recipe);
            if (token.isCancelled()) {
                throw qtk::CancellationError();
            }
            return mask;
        },
        // On the main queue: the selection, its undo step and its notification change here.
        [weakWindow, page, feature, cancelLine = texts.cancelLine](qtk::ui::ProgressOutcome<ci::Image> outcome) {
            if (!outcome) {
                reportLongCommandFailure(weakWindow, outcome.error(), cancelLine);
                return;
            }
            try {
                qik::applyFeatureMask(*page, feature, *outcome, qik::SelectionMode::newSelection, 1.0, 0.0);
            } catch (...) {
                reportLongCommandFailure(weakWindow, std::current_exception(), cancelLine);
            }
        });
}

// --- Pages

void WindowCommands::addEmptyPage() {
    const auto page = selectedPage();
    const auto container = pageContainer();
    const auto index = page && container ? container->indexOfPage(*page) : std::nullopt;
    if (!index) {
        presentError(internalInconsistencyError());
        return;
    }
    const auto added = qik::Page::make();
    try {
        // Set up before anyone sees it: nothing of this is the new page's own history.
        fnd::UndoRegistrationOff off(added->undoManager());
        added->setSize(page->size());
        added->setResolution(page->resolution());
        added->setBitDepth(page->bitDepth());
        added->setColorSpace(page->colorSpace());
        added->rootLayer()->addLayer(qik::makeTitledContentLayer(), 0);
    } catch (...) {
        presentError(std::current_exception());
        return;
    }
    try {
        container->addPage(added, *index + 1);
    } catch (...) {
        presentError(std::current_exception());
        return;
    }
    if (auto* manager = container->undoManager()) {
        manager->setActionName(fnd::localizedString("New Empty Page", "New Empty Page undo."));
    }
    m_controller.selection().setSelectedPage(added);
    m_controller.notePageListStep();
}

} // namespace corvalo
