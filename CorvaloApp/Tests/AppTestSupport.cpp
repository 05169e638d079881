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

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

ProgramRun runThisProgram(const std::string& filter, const std::vector<std::string>& variables) {
    const auto isReplaced = [&](std::string_view entry) {
        for (const std::string_view name : {"GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_STATUS_FILE="}) {
            if (entry.starts_with(name)) {
                return true;
            }
        }
        return std::ranges::any_of(variables, [&](std::string_view variable) {
            // A variable without a value replaces nothing: its empty prefix would match every entry.
            const std::size_t equals = variable.find('=');
            return equals != std::string_view::npos && entry.starts_with(variable.substr(0, equals + 1));
        });
    };
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (!isReplaced(*variable)) {
            environment.emplace_back(*variable);
        }
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filterArgument = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};

    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ProgramRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (spawned == 0) {
        ::waitpid(pid, &run.status, 0);
    } else {
        run.output += "could not start " + program + ": " + std::strerror(spawned) + "\n";
    }
    return run;
}

} // namespace corvalo::test
