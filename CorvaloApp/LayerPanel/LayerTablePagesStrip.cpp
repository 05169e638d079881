// The pages strip of the layer panel: selecting, dragging and dropping pages.
#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"
#include "CorvaloApp/DragAndDrop/MimeDataPasteboard.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"

#include <QAction>
#include <QDrag>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace corvalo {

void LayerTableController::pagesStripDidSelect(int index) {
    const auto page = m_pagesStripModel->page(index);
    if (page && page != m_host.selectedPage()) {
        m_host.setSelectedPage(page);
    }
}

void LayerTableController::fillPageMenu(QMenu& menu, int row) {
    const std::weak_ptr<qik::Page> weakPage = m_pagesStripModel->page(row);
    const auto page = weakPage.lock();
    const auto container = m_host.pageContainer();
    const auto command = [this, weakPage](void (CommandContext::*run)(const std::shared_ptr<qik::Page>&)) {
        CommandContext* commands = m_host.documentCommands();
        const auto target = weakPage.lock();
        if (!commands || !target) {
            presentInternalInconsistency();
            return;
        }
        (commands->*run)(target);
    };
    auto* duplicate =
        menu.addAction(QString::fromStdString(fnd::localizedString("Duplicate Page", "Pages strip item menu item")));
    duplicate->setObjectName("duplicatePage");
    QObject::connect(duplicate, &QAction::triggered, &menu, [command] { command(&CommandContext::duplicatePage); });
    auto* remove =
        menu.addAction(QString::fromStdString(fnd::localizedString("Delete Page", "Pages strip item menu item")));
    remove->setObjectName("deletePage");
    // The last page of a document is never deleted.
    remove->setEnabled(page && container && container->canDeletePages({page}));
    QObject::connect(remove, &QAction::triggered, &menu, [command] { command(&CommandContext::confirmAndDeletePage); });
}

void LayerTableController::startPagesDrag() {
    if (!m_ui.pagesCollectionView) {
        return;
    }
    std::vector<DraggedItem> items;
    for (const QModelIndex& index : m_ui.pagesCollectionView->selectionModel()->selectedIndexes()) {
        if (auto page = m_pagesStripModel->page(index.row())) {
            items.emplace_back(std::move(page));
        }
    }
    auto data = dragData(items);
    if (!data) {
        return;
    }
    PagesCollectionView* strip = m_ui.pagesCollectionView;
    strip->setDraggedItems(std::move(items));
    auto* drag = new QDrag(strip);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    strip->setDraggedItems({});
}

bool LayerTableController::canReadPages(const QMimeData& data) const {
    const std::string_view pageType = qik::pasteboardType::page;
    return hasAnyFormat(data, std::span(&pageType, 1)) || hasAnyFormat(data, qik::pasteboardReadableTypes()) ||
           !readableDroppedFiles(data).empty();
}

LayerTableController::DropOperation LayerTableController::validatePageDrop(const Drag& drag) const {
    const auto container = m_pageContainer.lock();
    const auto pages = draggedItemsOfKind<qik::Page>(drag.source);
    const bool sameDocument = std::any_of(pages.begin(), pages.end(), [&](const auto& page) {
        return container && page->pageContainer() == std::static_pointer_cast<qik::PageOwner>(container);
    });
    if (sameDocument) {
        return drag.isExactlyCopy ? DropOperation::copy : DropOperation::move;
    }
    if (!pages.empty()) {
        return DropOperation::copy;
    }
    if (drag.source) {
        return DropOperation::none;
    }
    return drag.data && canReadPages(*drag.data) ? DropOperation::copy : DropOperation::none;
}

void LayerTableController::insertPages(const std::vector<std::shared_ptr<qik::Page>>& pages, std::int64_t index) {
    const auto container = m_pageContainer.lock();
    if (pages.empty() || !container) {
        return;
    }
    auto* undo = container->undoManager();
    fnd::UndoGroup group(undo);
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        container->addPage(*it, index);
    }
    if (undo) {
        undo->setActionName(
            countedActionName("Insert Page(s)", "Drop Page(s) undo", static_cast<std::int64_t>(pages.size())));
    }
}

bool LayerTableController::acceptPageDrop(const Drag& drag, std::int64_t index) {
    const auto container = m_pageContainer.lock();
    if (!container) {
        presentInternalInconsistency();
        return false;
    }
    index = std::clamp<std::int64_t>(index, 0, container->count());
    auto* undo = container->undoManager();
    const auto pages = draggedItemsOfKind<qik::Page>(drag.source);
    std::vector<std::shared_ptr<qik::Page>> sameDocument;
    std::copy_if(pages.begin(), pages.end(), std::back_inserter(sameDocument), [&](const auto& page) {
        return page->pageContainer() == std::static_pointer_cast<qik::PageOwner>(container);
    });
    try {
        if (!sameDocument.empty() && !drag.isExactlyCopy) {
            fnd::UndoGroup group(undo);
            // Every dragged page moves, in the dragged order: each lands after the one before.
            std::int64_t at = index;
            for (const auto& page : sameDocument) {
                container->movePage(page, at);
                if (const auto now = container->indexOfPage(*page)) {
                    at = *now + 1;
                }
            }
            if (undo) {
                undo->setActionName(fnd::localizedString("Reorder Page", "Drag reorder page undo."));
            }
            return true;
        }
        if (!pages.empty()) {
            fnd::UndoGroup group(undo);
            for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
                container->addPage((*it)->copy(), index);
            }
            if (undo) {
                undo->setActionName(
                    countedActionName("Insert Page(s)", "Drop Page(s) undo", static_cast<std::int64_t>(pages.size())));
            }
            return true;
        }
        if (drag.source || !drag.data) {
            return false;
        }
        std::vector<std::shared_ptr<qik::Page>> collected;
        std::exception_ptr firstError;
        const auto files = droppedFiles(*drag.data);
        if (!files.empty()) {
            firstError = readEachDroppedFile(files, [&](const std::filesystem::path& file) {
                const auto read = readPages(file);
                collected.insert(collected.end(), read.begin(), read.end());
            });
        } else {
            MimeDataPasteboard pasteboard(*drag.data);
            if (auto page = qik::readPage(pasteboard)) {
                collected.push_back(std::move(page));
            } else if (const auto read = qik::readPageContainer(pasteboard)) {
                const std::vector<std::shared_ptr<qik::Page>> readPages(read->begin(), read->end());
                fnd::UndoRegistrationOff off(read->undoManager());
                for (const auto& page : readPages) {
                    read->removePage(page);
                    collected.push_back(page);
                }
            }
        }
        if (firstError) {
            presentError(firstError);
        }
        insertPages(collected, index);
        return !collected.empty();
    } catch (...) {
        presentError(std::current_exception());
        return false;
    }
}

} // namespace corvalo
