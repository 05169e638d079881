// File ▸ Preview Document… in the running application: the panel's file is shown in a preview
// window from the preview it stores, without opening it as a document.
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Glimmora/UI/PreviewViewController.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <fstream>

namespace corvalo::test {
namespace {

class PreviewDocumentCommandTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        // The program's delegate answers the application's rows, as at launch.
        m_delegate = std::make_unique<ImageAppDelegate>(fnd::UserDefaults::standard());
        m_previousResponder = applicationResponder();
        setApplicationResponder(m_delegate.get());
    }
    void TearDown() override {
        for (auto* preview : previewWindows()) {
            preview->close();
        }
        ui::test::settle();
        setApplicationResponder(m_previousResponder);
        m_delegate.reset();
        LayeredWindowTest::TearDown();
    }

    static std::vector<glimmora::PreviewViewController*> previewWindows() {
        std::vector<glimmora::PreviewViewController*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* preview = dynamic_cast<glimmora::PreviewViewController*>(widget);
                preview && preview->isVisible()) {
                found.push_back(preview);
            }
        }
        return found;
    }

    // Opens the File menu as it shows itself and chooses the item.
    bool chooseFromFileMenu(const char* id) {
        QMenuBar* bar = window->window()->menuBar();
        QAction* item = bar->findChild<QAction*>(id);
        if (!item) {
            return false;
        }
        for (QMenu* menu : bar->findChildren<QMenu*>()) {
            if (menu->actions().contains(item)) {
                Q_EMIT menu->aboutToShow();
            }
        }
        if (!item->isEnabled()) {
            return false;
        }
        item->trigger();
        ui::test::settle();
        return true;
    }

    std::filesystem::path savedDocument(const std::string& name, std::vector<std::uint8_t> bytes) {
        const auto file = folder() / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    std::unique_ptr<ImageAppDelegate> m_delegate;
    ActionResponder* m_previousResponder = nullptr;
};

TEST_F(PreviewDocumentCommandTest, ShowsTheStoredPreviewOfTheChosenDocument) {
    const auto file = savedDocument("Harbour.corvalo", document->pageContainer()->nativeFileData());
    const auto openBefore = controller().documents().size();
    int panels = 0;
    controller().runPreviewPanel = [&] {
        ++panels;
        return std::optional(file);
    };
    ASSERT_TRUE(chooseFromFileMenu("previewDocument"));
    EXPECT_EQ(panels, 1);
    const auto previews = previewWindows();
    ASSERT_EQ(previews.size(), 1u);
    glimmora::PreviewViewController& preview = *previews.front();
    EXPECT_EQ(preview.windowTitle(), "Harbour.corvalo");
    const qic::IntegralSize pageSize = page->size();
    EXPECT_EQ(preview.ui().imageView->image().size(), QSize(int(pageSize.width), int(pageSize.height)));
    EXPECT_TRUE(preview.didZoomToFit());
    EXPECT_EQ(controller().documents().size(), openBefore) << "the file is not opened as a document";
    EXPECT_TRUE(presentedErrors.empty());
    EXPECT_EQ(ui::test::saveScreenshot(preview, "PreviewDocument").filename(), "PreviewDocument.png");
}

TEST_F(PreviewDocumentCommandTest, ACancelledPanelShowsNothingAndADamagedFileIsAnError) {
    controller().runPreviewPanel = [] { return std::optional<std::filesystem::path>(); };
    ASSERT_TRUE(chooseFromFileMenu("previewDocument"));
    EXPECT_TRUE(previewWindows().empty());
    EXPECT_TRUE(presentedErrors.empty());

    auto bytes = document->pageContainer()->nativeFileData();
    bytes.resize(bytes.size() / 2);
    const auto damaged = savedDocument("Damaged.corvalo", bytes);
    controller().runPreviewPanel = [&] { return std::optional(damaged); };
    ASSERT_TRUE(chooseFromFileMenu("previewDocument"));
    EXPECT_TRUE(previewWindows().empty());
    EXPECT_EQ(presentedErrors.size(), 1u);
}

} // namespace
} // namespace corvalo::test
