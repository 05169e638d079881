// Opens and saves that take a while show a progress dialog naming the file once half a second
// has passed, and close it when they end; quick ones never flash one.
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <optional>
#include <thread>

namespace corvalo::test {
namespace {

using namespace std::chrono_literals;

// What a probe saw of the progress dialog while an operation ran.
struct SeenProgress {
    std::optional<std::chrono::steady_clock::duration> shownAfter;
    QString label;
    bool offersCancel = false;
    // How long the operation took: on a loaded machine a quick one can pass the delay, and then
    // its dialog is right.
    std::chrono::steady_clock::duration took{};
    [[nodiscard]] bool showedAsItShould(bool slow) const { return shownAfter ? slow || took >= 500ms : !slow; }
};

class DocumentProgressTest : public AppTest {
protected:
    void TearDown() override {
        controller().slowFileWork = {};
        AppTest::TearDown();
    }
    // Runs the operation while a probe looks for the dialog every 20 ms of the loops that run.
    SeenProgress watch(const std::function<void()>& operation) {
        SeenProgress seen;
        const auto start = std::chrono::steady_clock::now();
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            QDialog* dialog = seen.shownAfter ? nullptr : shownProgressDialog();
            if (!dialog) {
                return;
            }
            seen.shownAfter = std::chrono::steady_clock::now() - start;
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                seen.label += label->text();
            }
            for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
                seen.offersCancel = seen.offersCancel || button->isVisible();
            }
        });
        probe.start();
        operation();
        seen.took = std::chrono::steady_clock::now() - start;
        probe.stop();
        return seen;
    }
};

struct ProgressCase {
    const char* name;
    std::chrono::milliseconds work;
    bool shows;
};
// A fifth of a second would show under a dialog that waits a tenth.
const ProgressCase kProgressCases[] = {{"slow", 1500ms, true}, {"quick", 200ms, false}};

TEST_F(DocumentProgressTest, AnOpenThatTakesAWhileShowsItsProgressUntilItEnds) {
    saveChangesAnswer = SaveChangesAnswer::dontSave;
    const auto file = folder() / "Slow Open.png";
    writeFile(file, fileBytes(*makeContainer(1), imageio::kTypePNG));
    for (const auto& c : kProgressCases) {
        SCOPED_TRACE(c.name);
        controller().slowFileWork = [work = c.work](const std::filesystem::path&) {
            std::this_thread::sleep_for(work);
        };
        std::shared_ptr<ImageDocument> document;
        const SeenProgress seen = watch([&] { document = controller().openDocument(file); });
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(seen.showedAsItShould(c.shows)) << "shown: " << seen.shownAfter.has_value();
        if (seen.shownAfter) {
            EXPECT_GE(*seen.shownAfter, 500ms);
            EXPECT_TRUE(seen.label.contains("Slow Open.png")) << seen.label.toStdString();
            EXPECT_FALSE(seen.offersCancel) << "a read cannot be stopped";
        }
        EXPECT_EQ(shownProgressDialog(), nullptr) << "the dialog goes with the open";
        ui::test::runFor(700ms);
        EXPECT_EQ(shownProgressDialog(), nullptr);
        document->close();
    }
    EXPECT_TRUE(presentedErrors.empty());
}

TEST_F(DocumentProgressTest, ASaveThatTakesAWhileShowsItsProgressUntilItEnds) {
    for (const auto& c : kProgressCases) {
        SCOPED_TRACE(c.name);
        auto document = controller().newDocument();
        (*document->pageContainer())[0]->setTitle("Edited");
        endEvent(*document);
        controller().slowFileWork = [work = c.work](const std::filesystem::path&) {
            std::this_thread::sleep_for(work);
        };
        savePanelAnswer = folder() / (std::string("Slow Save ") + c.name + ".corvalo");
        // Waited for in the event loop, as the window waits.
        bool saved = false;
        const SeenProgress seen = watch([&] {
            document->saveDocument([&](std::exception_ptr) { saved = true; });
            ASSERT_TRUE(waitUntil([&] { return saved; }));
        });
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(seen.showedAsItShould(c.shows)) << "shown: " << seen.shownAfter.has_value();
        if (seen.shownAfter) {
            EXPECT_GE(*seen.shownAfter, 500ms);
            EXPECT_TRUE(seen.label.contains(QString::fromStdString(savePanelAnswer->filename().string())))
                << seen.label.toStdString();
            EXPECT_FALSE(seen.offersCancel) << "a write cannot be stopped";
        }
        ui::test::settle();
        EXPECT_EQ(shownProgressDialog(), nullptr) << "the dialog goes with the save";
        ui::test::runFor(700ms);
        EXPECT_EQ(shownProgressDialog(), nullptr);
        document->close();
    }
    EXPECT_TRUE(presentedErrors.empty());
}

} // namespace
} // namespace corvalo::test
