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
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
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

bool ProgramRun::succeeded() const {
    return !timedOut && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        environment.emplace_back(*variable);
    }
    return environment;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, std::optional<std::chrono::milliseconds> timeLimit) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> entries = environment;
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // Both ends close on exec: the child keeps only its standard output, and a child another
    // thread starts meanwhile holds no end that would keep the read from ending.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit.value_or(std::chrono::milliseconds(0));
    char buffer[4096];
    for (;;) {
        int wait = -1;
        if (timeLimit) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                run.timedOut = true;
                break;
            }
            wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
        }
        pollfd ready{out[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, wait);
        if (polled == 0 || (polled < 0 && errno == EINTR)) {
            continue;
        }
        const ssize_t got = polled < 0 ? -1 : ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (spawned != 0) {
        run.output += "could not start " + program + ": " + std::strerror(spawned) + "\n";
        return run;
    }
    if (run.timedOut) {
        ::kill(pid, SIGKILL);
    }
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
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
    std::vector<std::string> environment = currentEnvironment();
    std::erase_if(environment, isReplaced);
    environment.insert(environment.end(), variables.begin(), variables.end());
    return runProgram(std::filesystem::read_symlink("/proc/self/exe").string(), {"--gtest_filter=" + filter},
                      environment);
}

} // namespace corvalo::test
