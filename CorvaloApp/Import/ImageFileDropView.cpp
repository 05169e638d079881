/*
 * Turns file drags into opened documents. Drag enter counts the readable items and keeps the
 * answer in m_isDropTarget, so moves are answered without reading the mime data again. A drop then
 * takes one of two paths: plain files are brought forward or queued for opening on the main queue,
 * while a promised file is copied on the view's serial queue and comes back to the main queue as
 * an error or as a call to openDeliveredFile. That function removes the copy, which is why the
 * documents it opens are marked as changed.
 */
#include "CorvaloApp/Import/ImageFileDropView.hpp"

#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/DragAndDrop/MimeDataPasteboard.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinToolKit/UI/Extensions/FilePromise.hpp"

#include <QDir>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace corvalo {

namespace {

using Promise = qtk::ui::ExtendedFilePromisingPasteboardWriter;

bool imageIsPromise(const QMimeData& data) { return data.hasFormat(Promise::promisedFileTypesType); }

QStringList promisedTypes(const QMimeData& data) {
    // One type per line; empty parts are dropped, so missing or blank data gives an empty list.
    return QString::fromUtf8(data.data(Promise::promisedFileTypesType)).split('\n', Qt::SkipEmptyParts);
}

bool isReadableType(std::string_view identifier) {
    // The offered type must conform to a listed one, not the reverse, so a more specific type
    // passes through its listed parent.
    return std::ranges::any_of(documentReadableTypes(),
                               [&](const std::string& readable) { return imageio::conforms(identifier, readable); });
}

// A name in the folder that no file has yet: "name.ext", "name 2.ext", …
std::filesystem::path freeName(const std::filesystem::path& folder, const std::filesystem::path& name) {
    std::error_code ec;
    std::filesystem::path candidate = folder / name.filename();
    // With "a.png" and "a 2.png" in the folder the loop stops at "a 3.png". Only the last
    // extension is split off, so "a.tar.gz" becomes "a.tar 2.gz". A failing lookup answers false
    // here and ends the loop instead of throwing.
    for (int n = 2; std::filesystem::exists(candidate, ec); ++n) {
        candidate = folder / (name.stem().string() + " " + std::to_string(n) + name.extension().string());
    }
    return candidate;
}

} // namespace

const std::vector<std::string>& documentReadableTypes() {
    // The lambda runs once, on the first call, even if several threads get here together; later
    // calls return the same list.
    static const std::vector<std::string> types = [] {
        std::vector<std::string> list{std::string(nativeTypeIdentifier), std::string(imageio::kTypePSD),
                                      std::string(imageio::kTypePSB), std::string(imageio::kTypePatterns),
                                      std::string(imageio::kTypePDF)};
        for (const auto identifier : imageio::ImageSource::typeIdentifiers()) {
            // An identifier that is already in the list is skipped.
            if (std::ranges::find(list, identifier) == list.end()) {
                list.emplace_back(identifier);
            }
        }
        return list;
    }();
    return types;
}

bool isReadableDocumentFile(const std::filesystem::path& url) {
    const std::string type = FileTypes::typeForFileName(url.filename().string());
    // An empty type means the name told nothing, and the file is refused before the conformance
    // check.
    return !type.empty() && isReadableType(type);
}

std::optional<std::filesystem::path> dropDestinationFolder() {
    const auto bundle = fnd::Bundle::main();
    const std::string identifier =
        bundle && bundle->bundleIdentifier() ? *bundle->bundleIdentifier() : std::string("<NO BUNDLE ID>");
    const std::filesystem::path folder =
        std::filesystem::path(QDir::tempPath().toStdString()) / (identifier + "-" + std::to_string(::getuid()));
    // The temporary folder is shared: the folder must be ours alone, and no link.
    ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is not read, since it also fails when the folder exists from an earlier
    // drop; the checks below judge what is really there.
    struct stat info {};
    // lstat reports a link as a link, so a link to a directory fails S_ISDIR here, where stat
    // would have described its target.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return std::nullopt;
    }
    // The mask keeps the group and other bits: mode 0755 leaves 0055 and is narrowed to 0700,
    // while 0700 leaves 0 and needs no chmod. A folder that cannot be narrowed is refused.
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    return folder;
}

void openDeliveredFile(const std::filesystem::path& delivered) {
    auto& documents = ImageAppDocumentController::shared();
    try {
        if (FileTypes::typeForFileName(delivered.filename().string()) == nativeTypeIdentifier) {
            // Read as an import: the copy goes away, so the document is untitled and edited.
            auto document = documents.makeUntitledDocument(nativeTypeIdentifier);
            document->readFromFile(delivered, nativeTypeIdentifier);
            // The document must not keep the path it was read from, because that file is removed
            // below.
            document->setFileURL(std::nullopt);
            document->setDisplayName(delivered.stem().string());
            document->updateChangeCount(ChangeType::done);
            documents.addDocument(document);
            document->makeWindowControllers();
            document->showWindows();
        } else {
            // The copy goes away too: until saved, the document alone holds what it showed.
            const auto document = documents.openDocumentOrThrow(delivered);
            // A document that already counts as edited is left alone; any other gets one change,
            // so that it counts as unsaved.
            if (document && !document->isDocumentEdited()) {
                document->updateChangeCount(ChangeType::done);
            }
        }
    } catch (const std::exception&) {
        // The file was offered, not asked for: what does not open is dropped.
    }
    std::error_code ec;
    // Runs after both outcomes of the try block. The overload with an error code does not throw
    // when the removal fails.
    std::filesystem::remove(delivered, ec);
}

ImageFileDropView::ImageFileDropView(QWidget* parent)
    : QWidget(parent), m_workQueue(dispatch::makeSerialQueue("Image file drops")) {
    setAcceptDrops(true);
    // The window is looked up when an error is shown, so a view that was given a new parent after
    // construction still uses its current window.
    presentError = [this](std::exception_ptr error) {
        QMessageBox::critical(window(), {}, QString::fromStdString(describeError(error)));
    };
}

int ImageFileDropView::validItemCount(const QMimeData& data) {
    // A promise counts as one item at most. Its URL list is left alone here, because reading it
    // would already make the source write the file during a mere hover.
    if (imageIsPromise(data)) {
        const QStringList types = promisedTypes(data);
        return !types.isEmpty() && isReadableType(types.front().toStdString()) ? 1 : 0;
    }
    int count = 0;
    for (const auto& file : droppedFiles(data)) {
        count += isReadableDocumentFile(file) ? 1 : 0;
    }
    return count;
}

void ImageFileDropView::dragEnterEvent(QDragEnterEvent* event) {
    if (validItemCount(*event->mimeData()) > 0) {
        m_isDropTarget = true;
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ImageFileDropView::dragMoveEvent(QDragMoveEvent* event) {
    if (m_isDropTarget) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void ImageFileDropView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_isDropTarget = false;
    QWidget::dragLeaveEvent(event);
}

void ImageFileDropView::dropEvent(QDropEvent* event) {
    if (performDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

bool ImageFileDropView::performDrop(const QMimeData& data) {
    bool taken = false;
    if (imageIsPromise(data)) {
        // Asking for the URL list makes the promise write its file.
        for (const auto& promised : droppedFiles(data)) {
            receivePromise(promised);
            // Taken means that the copy has been queued. A later failure reaches presentError and
            // does not change this answer.
            taken = true;
        }
    } else {
        for (const auto& file : droppedFiles(data)) {
            if (!isReadableDocumentFile(file)) {
                continue;
            }
            taken = true;
            auto& documents = ImageAppDocumentController::shared();
            if (const auto open = documents.documentForURL(file)) {
                open->showWindows();
                continue;
            }
            // The task captures only a copy of the path, so it does not depend on the view still
            // being there when it runs.
            dispatch::mainQueue()->async([file] {
                try {
                    (void)ImageAppDocumentController::shared().openDocumentOrThrow(file);
                } catch (const std::exception&) {
                }
            });
        }
    }
    // Cleared even when nothing was taken, so that isDropTarget() does not stay true after the
    // drag has ended.
    m_isDropTarget = false;
    return taken;
}

void ImageFileDropView::receivePromise(const std::filesystem::path& promised) {
    // The view may be destroyed while the copy is running. The pointer then reads null on the main
    // queue: an error goes unshown, but a delivered file still opens.
    QPointer<ImageFileDropView> view(this);
    m_workQueue->async([promised, view] {
        std::exception_ptr failure;
        std::filesystem::path delivered;
        try {
            const auto folder = dropDestinationFolder();
            if (!folder) {
                throw std::filesystem::filesystem_error("The drop folder cannot be used", promised,
                                                        std::make_error_code(std::errc::permission_denied));
            }
            // The queue is serial, so two promises dropped on this view cannot pick the same free
            // name. Should the name be taken from elsewhere in between, copy_file throws rather
            // than overwriting the file.
            delivered = freeName(*folder, promised);
            std::filesystem::copy_file(promised, delivered);
        } catch (...) {
            failure = std::current_exception();
        }
        // The outcome goes back to the main queue, since both the message box and the document
        // controller belong to the main thread.
        dispatch::mainQueue()->async([failure, delivered, view] {
            if (failure) {
                if (view && view->presentError) {
                    view->presentError(failure);
                }
                return;
            }
            openDeliveredFile(delivered);
        });
    });
}

} // namespace corvalo
