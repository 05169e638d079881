// The Convolution pane: the weight grid follows every keystroke into the kernel and the
// kernel's changes back, the scale and offset controls are the declared ones, import and
// export through kernel files with their errors on the window, and its screenshot.
#include "QuorvinImageKit/UI/Filters/ConvolutionViewController.hpp"

#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using qik::ConvolutionFilter;
using qik::ui::ConvolutionViewController;

// Puts the bytes under the tests' temporary folder, replacing a file of the same name. The stream
// is a temporary that ends with its statement, so the file is flushed and closed before the path
// is returned and read.
std::filesystem::path writeKernelBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = ui::test::temporaryRoot() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// istreambuf_iterator takes the raw characters without skipping white space, so the bytes come
// back exactly. A file that can't be opened gives an empty vector.
std::vector<std::uint8_t> readKernelBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QString kernelPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The filter holds the kernel and the pane shows it: typing goes from a field into the filter, and
// update() brings the filter's values back to the fields. The window is laid out here but not
// shown, so a test that needs a window on screen shows it itself.
class ConvolutionPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before makeViewController() is called, since the pane is looked up from the
        // filter alone; the cast below then proves that the lookup gave this class.
        qik::ui::registerConvolutionFilterPane();
        page->setSize({40, 40});
        filter->setPage(page);
        // Emptied after the page and filter are set up, so that canUndo() in the typing test
        // reports the typing and not the setup.
        page->undoManager()->removeAllActions();
        pane = std::dynamic_pointer_cast<ConvolutionViewController>(qik::ui::makeViewController(filter));
        ASSERT_TRUE(pane) << "the registered pane";
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane->view());
        window.resize(420, 360);
        pane->update();
    }
    void TearDown() override {
        // The pane is null when the assertion in SetUp failed, as gtest still calls TearDown then.
        // An assertion that ends a test early may also leave a message or panel open, and it is
        // closed here before the window goes.
        if (pane && pane->ui().presentedMessage) {
            pane->ui().presentedMessage->close();
        }
        if (pane && pane->ui().presentedPanel) {
            pane->ui().presentedPanel->close();
        }
    }
    // Pending events run first, so that update() reads the filter after they have taken effect.
    void refresh() {
        ui::test::settle();
        pane->update();
    }
    // Fields are numbered from 1 to 25 and stored from index 0, so field k is at k - 1; the centre
    // field, w13, is at index 12.
    std::vector<QString> fieldTexts() const {
        std::vector<QString> texts;
        for (int k = 1; k <= 25; ++k) {
            texts.push_back(pane->ui().weightFields.at(static_cast<std::size_t>(k - 1))->text());
        }
        return texts;
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<ConvolutionFilter> filter = ConvolutionFilter::make();
    QWidget window;
    std::shared_ptr<ConvolutionViewController> pane;
};

TEST_F(ConvolutionPaneTest, TypingInTheCentreFieldChangesOnlyThatWeightOnEveryKeystroke) {
    ASSERT_EQ(pane->ui().weightFields.at(12)->text(), "1");
    EXPECT_EQ(pane->ui().weightFields.at(12)->objectName(), "w13");
    window.show();
    QLineEdit* centre = pane->ui().weightFields.at(12);
    centre->setFocus();
    // With the old "1" selected, the first key replaces it instead of being added to it.
    centre->selectAll();
    std::vector<double> seen;
    for (const char key : std::string("-25")) {
        QTest::keyClick(centre, key);
        // Read straight after each key with no settling between, so the weight must reach the
        // filter within the keystroke itself.
        seen.push_back(filter->weights()[12]);
    }
    // "-" is no number yet; "-2" and "-25" are taken as they are typed.
    EXPECT_EQ(seen, (std::vector<double>{1, -2, -25}));
    for (std::size_t i = 0; i < 25; ++i) {
        if (i != 12) {
            EXPECT_EQ(filter->weights()[i], 0) << i;
        }
    }
    page->undoManager()->runLoopCycle();
    EXPECT_TRUE(page->undoManager()->canUndo());
    // The scale and offset are the declared parameters' controls.
    std::vector<std::string> keys;
    for (const auto& c : pane->settingControls()) {
        keys.push_back(c.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"scale", "offset"}));
    window.hide();
}

TEST_F(ConvolutionPaneTest, AGoodFileRefreshesEveryFieldAndAMalformedOneShowsCode259AndKeepsTheValues) {
    window.show();
    auto good = ConvolutionFilter::make();
    // The weights run from -12 to 12 and are all different, so a shifted or swapped field would be
    // noticed. Field k shows index k - 1, that is k - 13: field 1 shows -12, field 13 shows 0 and
    // field 25 shows 12.
    std::vector<double> w(25);
    for (std::size_t i = 0; i < 25; ++i) {
        w[i] = static_cast<double>(i) - 12;
    }
    good->setWeights(w);
    good->setScale(7);
    const auto goodPath = writeKernelBytes("ramp.kernel", good->kernelFileData());
    EXPECT_TRUE(pane->importFile(kernelPath(goodPath)));
    refresh();
    EXPECT_EQ(filter->weights(), w);
    EXPECT_EQ(filter->scale(), 7);
    for (int k = 1; k <= 25; ++k) {
        EXPECT_EQ(pane->ui().weightFields.at(static_cast<std::size_t>(k - 1))->text(), QString::number(k - 13)) << k;
    }

    const auto before = fieldTexts();
    // One byte short of a good file, so the length alone makes it malformed.
    auto malformed = good->kernelFileData();
    malformed.pop_back();
    EXPECT_FALSE(pane->importFile(kernelPath(writeKernelBytes("short.kernel", malformed))));
    ASSERT_TRUE(pane->ui().presentedMessage);
    EXPECT_EQ(pane->ui().presentedMessage->text().toStdString(),
              fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile).localizedDescription());
    EXPECT_EQ(pane->ui().presentedMessage->windowModality(), Qt::WindowModal);
    EXPECT_EQ(pane->ui().presentedMessage->parentWidget(), &window);
    pane->ui().presentedMessage->close();
    // Refreshed before comparing, so that the fields show what the filter holds now and not merely
    // what they showed before the import.
    refresh();
    EXPECT_EQ(filter->weights(), w);
    EXPECT_EQ(filter->scale(), 7);
    EXPECT_EQ(fieldTexts(), before);

    // A good kernel under another extension is refused, the values kept.
    EXPECT_FALSE(
        pane->importFile(kernelPath(writeKernelBytes("kernel.txt", ConvolutionFilter::make()->kernelFileData()))));
    // The bytes are a valid kernel, so the extension can be the only reason for refusing this
    // file, and the message differs from the one for a corrupt file.
    ASSERT_TRUE(pane->ui().presentedMessage);
    EXPECT_EQ(pane->ui().presentedMessage->text().toStdString(), fnd::CocoaError::unsupportedFormatText);
    pane->ui().presentedMessage->close();
    EXPECT_EQ(filter->weights(), w);

    // A file far too long is refused without being read whole.
    std::vector<std::uint8_t> large(1 << 20, 0);
    EXPECT_FALSE(pane->importFile(kernelPath(writeKernelBytes("large.kernel", large))));
    EXPECT_EQ(filter->weights(), w);
    if (pane->ui().presentedMessage) {
        pane->ui().presentedMessage->close();
    }

    // Export writes what the filter gives, and reading it back gives the kernel.
    const auto out = ui::test::temporaryRoot() / "exported.kernel";
    EXPECT_TRUE(pane->exportFile(kernelPath(out)));
    EXPECT_EQ(readKernelBytes(out), filter->kernelFileData());
    window.hide();
}

// The pane already sits in a window at this point, but one that is not shown, and that counts as
// having none: no panel may appear.
TEST_F(ConvolutionPaneTest, ImportAndExportDoNothingWithoutAWindowAndOpenWindowModalPanelsWithOne) {
    pane->importFromFile();
    EXPECT_FALSE(pane->ui().presentedPanel);
    pane->exportToFile();
    EXPECT_FALSE(pane->ui().presentedPanel);

    window.show();
    ui::test::settle();
    pane->importFromFile();
    ASSERT_TRUE(pane->ui().presentedPanel);
    EXPECT_EQ(pane->ui().presentedPanel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(pane->ui().presentedPanel->labelText(QFileDialog::Accept), "Import");
    EXPECT_EQ(pane->ui().presentedPanel->acceptMode(), QFileDialog::AcceptOpen);
    // The filters are joined into one string, so the pattern may stand in any of them.
    EXPECT_TRUE(pane->ui().presentedPanel->nameFilters().join(' ').contains("*.kernel"));
    // The import panel is closed and the events settled before exporting, so the panel examined
    // next is the export's.
    pane->ui().presentedPanel->close();
    ui::test::settle();
    pane->exportToFile();
    ASSERT_TRUE(pane->ui().presentedPanel);
    EXPECT_EQ(pane->ui().presentedPanel->labelText(QFileDialog::Accept), "Export");
    EXPECT_EQ(pane->ui().presentedPanel->acceptMode(), QFileDialog::AcceptSave);
    // QFileDialog adds this suffix to a name typed without one, which matters because importFile()
    // refuses other extensions.
    EXPECT_EQ(pane->ui().presentedPanel->defaultSuffix(), "kernel");
    pane->ui().presentedPanel->close();
    window.hide();
}

TEST_F(ConvolutionPaneTest, Screenshot) {
    // The weights add up to 1: the centre's 17 less 16 from its neighbours. With a scale of 1 a
    // flat area therefore keeps its level, and the picture shows negative, zero and two-digit
    // fields together.
    filter->setWeights({0, 0, -1, 0, 0, 0, -1, -2, -1, 0, -1, -2, 17, -2, -1, 0, -1, -2, -1, 0, 0, 0, -1, 0, 0});
    filter->setScale(1);
    refresh();
    window.show();
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(window, "ConvolutionPane"));
    window.hide();
}

} // namespace
