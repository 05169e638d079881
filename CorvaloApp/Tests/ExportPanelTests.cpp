// The Export panel: its start from the stored choices, its controls, the debounced estimate
// and what an export writes and leaves alone.
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/SavePanel.hpp"
#include "CorvaloApp/Export/ExportPanel.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/imageio/ContentType.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>

namespace corvalo::test {
namespace {

namespace d = defaults;

// Gives the type's place in the export list, which is also its row in the panel's pop-up. A type
// that is not offered gives -1, and callers test for that before they use a type that may be
// absent.
int exportIndex(std::string_view type) {
    const auto& types = FileTypes::exportTypes();
    const auto it = std::ranges::find(types, type);
    return it == types.end() ? -1 : static_cast<int>(it - types.begin());
}

class ExportPanelTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Registered values are only fallbacks: what a test or the panel sets later under the same
        // key wins, as with the quality of 7.0 set below.
        defaults->registerDefaults(fnd::plist::Dictionary{
            {std::string(d::lastExportFileType), std::string(imageio::kTypeJPEG)},
            {std::string(d::lastExportLossyCompressionQuality), 0.75},
            {std::string(d::lastExportIncludedMetadata), true},
            {std::string(d::lastExportIncludedLocationMetadata), true},
        });
        document = controller().newDocument();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // dereference document without a check.
        ASSERT_TRUE(document);
    }

    // Runs the panel; `body` sees its accessory and answers the file.
    void
    runExport(const std::function<std::optional<std::filesystem::path>(SavePanel&, ExportPanelAccessoryView&)>& body) {
        // The callback takes the place of a user at the panel: an empty answer cancels, a path is
        // the file chosen.
        exportDocument(*document, *defaults, [&](SavePanel& panel) {
            // The cast gives null when the panel carries another accessory. The check is a
            // non-fatal EXPECT because ASSERT returns without a value, which this lambda cannot
            // do; the null case then ends as a cancel.
            auto* accessory = dynamic_cast<ExportPanelAccessoryView*>(panel.ui().accessoryView);
            EXPECT_TRUE(accessory);
            return accessory ? body(panel, *accessory) : std::nullopt;
        });
    }

    // GoogleTest builds a new fixture for each test, so this initializer runs anew each time and
    // is done before SetUp registers the values.
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    std::shared_ptr<ImageDocument> document;
};

TEST_F(ExportPanelTest, StartsFromTheStoredChoicesAndCancelKeepsTheChanges) {
    runExport([&](SavePanel& panel, ExportPanelAccessoryView& accessory) {
        EXPECT_EQ(panel.windowTitle(), "Export");
        EXPECT_EQ(accessory.chosenType(), std::string(imageio::kTypeJPEG));
        EXPECT_EQ(accessory.ui().fileFormatPopupButton->count(), static_cast<int>(FileTypes::exportTypes().size()));
        EXPECT_EQ(accessory.ui().fileFormatPopupButton->currentIndex(), exportIndex(imageio::kTypeJPEG));
        EXPECT_FALSE(accessory.ui().qualityPanel->isHidden());
        // The slider counts in hundredths: the registered 0.75 shows as 75, and the 50 passed
        // below is stored as 0.5.
        EXPECT_EQ(accessory.ui().qualitySlider->value(), 75);
        EXPECT_TRUE(accessory.ui().includeMetadataButton->isChecked());
        EXPECT_TRUE(accessory.ui().includeLocationDataButton->isChecked());
        accessory.selectFiletype(exportIndex(imageio::kTypePNG));
        accessory.updateQuality(50);
        accessory.updateIncludeAllLocationData(false);
        return std::nullopt;
    });
    // Each change is stored although the panel was cancelled. The metadata switch was not touched,
    // so the configuration reads quality 0.5, metadata on, location off.
    EXPECT_EQ(defaults->string(d::lastExportFileType), std::string(imageio::kTypePNG));
    EXPECT_DOUBLE_EQ(defaults->real(d::lastExportLossyCompressionQuality), 0.5);
    EXPECT_FALSE(defaults->boolean(d::lastExportIncludedLocationMetadata));
    ASSERT_TRUE(document->exportConfiguration());
    EXPECT_EQ(*document->exportConfiguration(), (ExportConfiguration{0.5, true, false}));
    EXPECT_TRUE(std::filesystem::is_empty(folder())) << "cancel writes nothing";

    // The next export starts from them; a quality out of range is clamped.
    defaults->set(d::lastExportLossyCompressionQuality, 7.0);
    runExport([&](SavePanel&, ExportPanelAccessoryView& accessory) {
        EXPECT_EQ(accessory.chosenType(), std::string(imageio::kTypePNG));
        // PNG has no quality to set, so its panel is hidden, yet the slider still takes the stored
        // value: 7.0 is clamped to 1.0 and shows as 100.
        EXPECT_TRUE(accessory.ui().qualityPanel->isHidden());
        EXPECT_EQ(accessory.ui().qualitySlider->value(), 100);
        EXPECT_FALSE(accessory.ui().includeLocationDataButton->isChecked());
        return std::nullopt;
    });
}

TEST_F(ExportPanelTest, AStoredTypeThatIsNoExportTypeGivesTheFirst) {
    defaults->set(d::lastExportFileType, std::string(imageio::kTypeWebP));
    runExport([&](SavePanel& panel, ExportPanelAccessoryView& accessory) {
        EXPECT_EQ(accessory.chosenType(), FileTypes::exportTypes().front());
        // The file dialog is limited to the one chosen type, so the fallback has to reach it as
        // well as the pop-up.
        EXPECT_EQ(panel.allowedContentTypes(), (std::vector<std::string>{FileTypes::exportTypes().front()}));
        EXPECT_EQ(accessory.ui().fileFormatPopupButton->currentIndex(), 0);
        return std::nullopt;
    });
    // The fallback is used for this run only. As the body changes nothing, the stored type stays
    // as it was.
    EXPECT_EQ(defaults->string(d::lastExportFileType), std::string(imageio::kTypeWebP));
}

TEST_F(ExportPanelTest, ControlsFollowTheTypeAndTheMetadataSwitch) {
    runExport([&](SavePanel&, ExportPanelAccessoryView& accessory) {
        const auto& ui = accessory.ui();
        struct Case {
            std::string_view type;
            bool lossy;
        };
        // JPEG has to come last: the check after the loop expects it to be the type still chosen
        // once a bad index has been ignored.
        for (const Case c : {Case{imageio::kTypePNG, false}, Case{imageio::kTypeHEIC, true},
                             Case{imageio::kTypePDF, false}, Case{imageio::kTypeJPEG, true}}) {
            // A type that is not offered has no row to choose, so its case is skipped.
            const int index = exportIndex(c.type);
            if (index < 0) {
                continue;
            }
            // Setting the row from code does not emit QComboBox's activated signal, so
            // selectFiletype is called as well and the case does not depend on which signal the
            // panel listens to.
            ui.fileFormatPopupButton->setCurrentIndex(index);
            accessory.selectFiletype(index);
            EXPECT_EQ(!ui.qualityPanel->isHidden(), c.lossy) << c.type;
        }
        accessory.selectFiletype(99);
        EXPECT_EQ(accessory.chosenType(), std::string(imageio::kTypeJPEG)) << "an index beyond the types";

        // Both switches start on. Turning metadata off unchecks and disables the location box, but
        // the configuration keeps the location choice, and turning metadata on again brings it
        // back.
        ui.includeMetadataButton->click();
        EXPECT_FALSE(ui.includeLocationDataButton->isChecked());
        EXPECT_FALSE(ui.includeLocationDataButton->isEnabled());
        EXPECT_TRUE(document->exportConfiguration()->includeLocationData) << "the stored choice waits";
        ui.includeMetadataButton->click();
        EXPECT_TRUE(ui.includeLocationDataButton->isChecked());
        EXPECT_TRUE(ui.includeLocationDataButton->isEnabled());
        // The same round trip with location switched off first: the box must come back unchecked,
        // which shows that the kept choice is restored and not simply switched on.
        ui.includeLocationDataButton->click();
        ui.includeMetadataButton->click();
        ui.includeMetadataButton->click();
        EXPECT_FALSE(ui.includeLocationDataButton->isChecked()) << "its former state";
        return std::nullopt;
    });
}

TEST_F(ExportPanelTest, ABurstOfChangesGivesOneEstimateForTheLast) {
    runExport([&](SavePanel& panel, ExportPanelAccessoryView& accessory) {
        std::vector<ExportPanelAccessoryView::Estimate> shown;
        accessory.estimateShown = [&](const ExportPanelAccessoryView::Estimate& e) { shown.push_back(e); };
        // The four values are set without running the event loop in between, so they fall within
        // one delay. Only the last may be estimated: 40 gives a quality of 0.4.
        for (const int value : {10, 20, 30, 40}) {
            accessory.ui().qualitySlider->setValue(value);
        }
        // The label changes at once, before any estimate has run.
        EXPECT_EQ(accessory.ui().filesizeLabel->text(), "Calculating…");
        EXPECT_TRUE(waitUntil([&] { return !shown.empty(); }));
        // The wait above ends with the first estimate. Running on for a while gives a surplus one
        // the time to arrive before they are counted.
        ui::test::runFor(std::chrono::milliseconds(400));
        EXPECT_EQ(shown.size(), 1u);
        // The count above is checked without leaving the lambda, so an empty list has to be kept
        // from being indexed here.
        if (!shown.empty()) {
            EXPECT_DOUBLE_EQ(shown[0].quality, 0.4);
            EXPECT_EQ(shown[0].type, std::string(imageio::kTypeJPEG));
            EXPECT_GT(shown[0].byteCount, 0u);
        }
        EXPECT_NE(accessory.ui().filesizeLabel->text(), "Calculating…");
        EXPECT_TRUE(ui::test::screenshotLooksRight(panel, "ExportPanel"));
        EXPECT_FALSE(accessory.ui().imagePreview->pixmap().isNull());
        EXPECT_TRUE(accessory.ui().imagePreviewSpinner->isHidden());

        // Closing while one waits: nothing changes afterwards.
        accessory.updateQuality(90);
        // The panel is left before the delay for quality 90 has passed. That estimate must neither
        // be reported nor touch the label, so the count stays at one and the label keeps the text
        // that updateQuality gave it.
        accessory.leavePanel();
        ui::test::runFor(std::chrono::milliseconds(500));
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(accessory.ui().filesizeLabel->text(), "Calculating…");
        return std::nullopt;
    });
}

TEST_F(ExportPanelTest, EveryExportTypeGivesAnEstimateAndAPreview) {
    runExport([&](SavePanel&, ExportPanelAccessoryView& accessory) {
        std::vector<std::string> shown;
        accessory.estimateShown = [&](const ExportPanelAccessoryView::Estimate& e) { shown.push_back(e.type); };
        // Without the delay, each type's estimate starts without first waiting out a pause.
        accessory.estimateDelay = std::chrono::milliseconds(0);
        for (const std::string& type : FileTypes::exportTypes()) {
            // The HEVC encoder keeps a little memory per worker thread that the leak checker
            // reports at exit; its encoding is covered by the image file layer's own tests.
            if (type == imageio::kTypeHEIC) {
                continue;
            }
            accessory.selectFiletype(exportIndex(type));
            // The list keeps the estimates of earlier types, so the wait looks at the last entry
            // and not just for a list that is not empty. The preview checked next then belongs to
            // this type.
            EXPECT_TRUE(
                ui::test::waitUntil([&] { return !shown.empty() && shown.back() == type; }, std::chrono::seconds(20)))
                << type;
            EXPECT_FALSE(accessory.ui().imagePreview->pixmap().isNull()) << type;
        }
        return std::nullopt;
    });
}

TEST_F(ExportPanelTest, ExportWritesACopyAndLeavesTheDocumentAlone) {
    runExport([&](SavePanel& panel, ExportPanelAccessoryView& accessory) -> std::optional<std::filesystem::path> {
        // The dialog opens with a suggested file name that contains the document's display name.
        const QStringList chosen = panel.ui().fileDialog->selectedFiles();
        EXPECT_FALSE(chosen.isEmpty());
        if (!chosen.isEmpty()) {
            EXPECT_TRUE(chosen.front().contains(QString::fromStdString(document->displayName())));
        }
        accessory.selectFiletype(exportIndex(imageio::kTypePNG));
        // The name has no extension, so the chosen type's is added and the file is written as
        // Copy.png.
        return folder() / "Copy";
    });
    // The file is complete only once pending writes are done, so this has to come before it is
    // read.
    document->waitForWrites();
    const auto written = readFile(folder() / "Copy.png");
    // Eight bytes is the length of the PNG signature, whose second byte is the letter P. The size
    // check also keeps the index below in range.
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(written[1], 'P');
    // An export is not a save: the document gains no file, no edited mark and no new type.
    EXPECT_TRUE(document->isUntitled());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->fileType(), std::string(nativeTypeIdentifier));

    // A name with the type's extension keeps it.
    runExport([&](SavePanel&, ExportPanelAccessoryView& accessory) -> std::optional<std::filesystem::path> {
        accessory.selectFiletype(exportIndex(imageio::kTypeJPEG));
        return folder() / "Copy.JPG";
    });
    document->waitForWrites();
    // The extension is matched without regard to case, and JPG counts for JPEG, so the name stays
    // as typed and no second extension follows.
    EXPECT_TRUE(std::filesystem::exists(folder() / "Copy.JPG"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "Copy.JPG.jpeg"));
}

// A typed extension of an export type chooses that type over the popup's; one of no export
// type is kept and the chosen type's added.
TEST_F(ExportPanelTest, ATypedExtensionOfAnExportTypeChoosesThatType) {
    // The type chosen in the panel must differ from PSD and PNG, or the first two cases would not
    // show that the typed extension wins. HEIC serves when it is offered, otherwise JPEG.
    const std::string_view chosen = exportIndex(imageio::kTypeHEIC) >= 0 ? imageio::kTypeHEIC : imageio::kTypeJPEG;
    const std::string chosenExtension = FileTypes::preferredExtension(chosen);
    struct Case {
        std::string typed;
        std::string written;
        std::string_view type;
        std::vector<std::uint8_t> magic;
    };
    // The extension v2 belongs to no export type, so that name keeps it and gains the chosen one.
    // Its magic is left empty because the type written depends on which types are offered.
    const std::vector<Case> cases = {
        {"x.psd", "x.psd", imageio::kTypePSD, {'8', 'B', 'P', 'S'}},
        {"y.PNG", "y.PNG", imageio::kTypePNG, {0x89, 'P', 'N', 'G'}},
        {"z.v2", "z.v2." + chosenExtension, chosen, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.typed);
        runExport([&](SavePanel&, ExportPanelAccessoryView& accessory) -> std::optional<std::filesystem::path> {
            // Each export stores the type it wrote, so the panel would otherwise start from the
            // last case's type.
            accessory.selectFiletype(exportIndex(chosen));
            return folder() / item.typed;
        });
        document->waitForWrites();
        // For the first two names, a file with the chosen extension added must not exist. For z.v2
        // that file is the expected one, so the check is left out.
        if (item.written != item.typed + "." + chosenExtension) {
            EXPECT_FALSE(std::filesystem::exists(folder() / (item.typed + "." + chosenExtension)));
        }
        const auto written = readFile(folder() / item.written);
        ASSERT_GE(written.size(), 4u);
        if (!item.magic.empty()) {
            EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + 4), item.magic);
        }
        // The next export starts from the type written.
        EXPECT_EQ(defaults->string(d::lastExportFileType), std::string(item.type));
    }
}

TEST_F(ExportPanelTest, TheDocumentsExportActionNeedsThePanel) {
    // The handler is static and so shared with other tests; it is put back at the end. The checks
    // here are all EXPECT, which do not return early, so a failed one does not skip that step.
    const auto handler = ImageDocument::exportHandler;
    ImageDocument::exportHandler = {};
    // With no handler set, the action is disabled.
    EXPECT_EQ(document->validateAction("exportDocument", nullptr), false);
    int runs = 0;
    ImageDocument::exportHandler = [&](ImageDocument& exported) {
        EXPECT_EQ(&exported, document.get());
        ++runs;
    };
    EXPECT_EQ(document->validateAction("exportDocument", nullptr), true);
    EXPECT_TRUE(document->performAction("exportDocument"));
    // The count is one after both a validation and a run, so validating does not call the handler.
    EXPECT_EQ(runs, 1);
    ImageDocument::exportHandler = handler;
}

} // namespace
} // namespace corvalo::test
