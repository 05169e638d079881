#include "CorvaloApp/Tests/AppTestSupport.hpp"

#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "Platform/foundation/UserDefaults.hpp"

#include "Platform/foundation/ProcessIdentity.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentWriting.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <fstream>
#include <iterator>

namespace corvalo::test {

void AppTest::SetUp() {
    static int counter = 0;
    m_folder = ui::test::temporaryRoot() / ("case-" + std::to_string(++counter));
    std::filesystem::create_directories(m_folder);
    auto& c = controller();
    c.runSavePanel = [this](const SavePanelRequest& request) {
        savePanelRequests.push_back(request);
        return savePanelAnswer;
    };
    c.askToSaveChanges = [this](ImageDocument&) {
        ++saveChangesQuestions;
        return saveChangesAnswer;
    };
    c.presentError = [this](std::exception_ptr error, ImageDocument*) {
        try {
            std::rethrow_exception(error);
        } catch (const UserCancelledError&) {
            return;
        } catch (...) {
        }
        presentedErrors.push_back(describeError(error));
    };
    c.runOpenPanel = [] { return std::vector<std::filesystem::path>{}; };
    c.runPreviewPanel = [] { return std::optional<std::filesystem::path>{}; };
    c.askToReopenRecoveredDocuments = [this](const std::vector<std::string>& names) {
        reopenQuestions.push_back(names);
        return reopenAnswer;
    };
    // Autosaves of untitled documents stay in the test's folder.
    DocumentRecovery::setShared(std::make_unique<DocumentRecovery>(m_folder / "Recovery", fnd::currentProcessTag()));
    // Windows open with the panels the program registers at launch, whatever a test before
    // chose.
    auto& defaults = fnd::UserDefaults::standard();
    defaults.registerDefaults({{std::string(defaults::showToolOptions), true},
                               {std::string(defaults::showHistogram), false},
                               {std::string(defaults::showLayers), true},
                               {std::string(defaults::showViewOptions), true}});
    for (const auto key :
         {defaults::showToolOptions, defaults::showHistogram, defaults::showLayers, defaults::showViewOptions}) {
        defaults.removeObject(key);
    }
}

void AppTest::TearDown() {
    for (const auto& document : std::vector(controller().documents())) {
        document->waitForWrites();
        document->close();
    }
    ui::test::settle();
    dispatch::drainMain();
}

std::shared_ptr<qik::Page> makePage(int width, int height, int bitDepth) {
    auto page = qik::Page::make();
    fnd::UndoRegistrationOff off(page->undoManager());
    page->setSize({width, height});
    page->setBitDepth(bitDepth);
    page->rootLayer()->addLayer(qik::ContentLayer::make());
    return page;
}

std::shared_ptr<qik::PageContainer> makeContainer(int pages, int bitDepth) {
    auto container = qik::PageContainer::make();
    fnd::UndoRegistrationOff off(container->undoManager());
    for (int i = 0; i < pages; ++i) {
        container->addPage(makePage(32 + i, 24, bitDepth));
    }
    return container;
}

std::vector<std::uint8_t> fileBytes(const qik::PageContainer& container, std::string_view type) {
    return qik::documentFileData(*container.copy(), type, 0.9, true, true);
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void endEvent(ImageDocument& document) {
    const auto& container = document.pageContainer();
    container->undoManager()->runLoopCycle();
    for (const auto& page : *container) {
        page->undoManager()->runLoopCycle();
    }
    ui::test::settle();
    dispatch::drainMain();
}

QDialog* shownProgressDialog() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == "Progress") {
            return dialog;
        }
    }
    return nullptr;
}

bool dropFile(QWidget* target, const std::filesystem::path& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ui::test::settle();
    return drop.isAccepted();
}

} // namespace corvalo::test
