// The chooser's image page over a store of its own in the test's Application Support folder:
// picking from the picture, the palette pop-up, dropped pictures, renaming and deleting.
#include "QuorvinImageKit/UI/Colors/ImageColorPanel.hpp"

#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qic::PixelRGBA32;
using qik::ImagePalettesManager;
using qik::ui::ColorControl;
using qik::ui::ImageColorPanel;
using qik::ui::ImagePaletteView;

// A picture whose red level is its column times two and green its row (from the top) times two.
void writeCodedPicture(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    // Coding the position in the colour lets a test tell which pixel was picked: red 98 means
    // column 49. The levels are bytes, so width and height must not exceed 128, or the doubled
    // values wrap around.
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.componentsPerPixel = 3;
    image.bytesPerRow = std::size_t(width) * 3;
    imageio::ByteVector pixels(image.bytesPerRow * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            pixels[y * image.bytesPerRow + x * 3] = std::uint8_t(x * 2);
            pixels[y * image.bytesPerRow + x * 3 + 1] = std::uint8_t(y * 2);
        }
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    auto destination = imageio::ImageDestination::create("public.png", 1);
    destination->addImage(image);
    // A fatal assertion leaves only this function, and GoogleTest requires it to return void. The
    // caller still receives its path, though the failure is recorded.
    ASSERT_TRUE(destination->finalize());
    // The encoded bytes are read only after finalize() has succeeded. The stream is a temporary
    // that closes at the end of the statement, so the file is complete when a palette is made from
    // it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(destination->data().data()),
               static_cast<std::streamsize>(destination->data().size()));
}

// The palette store keeps its files in a folder shared by these tests, so the folder is removed
// both before and after each one. A new ImagePalettesManager therefore starts without palettes.
class ImageColorPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto folder = ImagePalettesManager::folder()) {
            fs::remove_all(*folder);
        }
        m_pictures = ui::test::temporaryRoot() / "palette-pictures";
        fs::create_directories(m_pictures);
    }
    void TearDown() override {
        // Lets pending work run while the folders still exist, before they are removed.
        ui::test::settle();
        if (const auto folder = ImagePalettesManager::folder()) {
            fs::remove_all(*folder);
        }
        fs::remove_all(m_pictures);
    }
    fs::path picture(const std::string& name, std::uint32_t width = 100, std::uint32_t height = 50) {
        const fs::path path = m_pictures / name;
        writeCodedPicture(path, width, height);
        return path;
    }
    // The panel works on the caller's store and the fixture's defaults, so both must outlive it.
    // The tests declare the store before the panel, which destroys the panel first.
    std::unique_ptr<ImageColorPanel> makePanel(ImagePalettesManager& store) {
        auto panel = std::make_unique<ImageColorPanel>(store, *defaults);
        panel->resize(260, 260);
        panel->show();
        ui::test::settle();
        return panel;
    }
    static std::vector<int> popupTags(const ImageColorPanel& panel) {
        std::vector<int> tags;
        for (int i = 0; i < panel.ui().palettePopupButton->count(); ++i) {
            // toInt() gives 0 for an item without data, which is also the tag of the first
            // palette. The separator therefore needs a tag of its own to be told apart.
            tags.push_back(panel.ui().palettePopupButton->itemData(i).toInt());
        }
        return tags;
    }
    static void pressAt(ImagePaletteView& view, QPointF at, QEvent::Type type = QEvent::MouseButtonPress) {
        // Qt reports the buttons still held after the event, so a release carries none, while a
        // press or a move has the left one down. The event goes straight to the view, so a point
        // outside it arrives there too, as in a drag that leaves the widget.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(&view, &event);
    }
    // Plays the two steps of a drag: a drop is sent only if the enter event was accepted. entered,
    // if given, receives whether the view both accepted the files and highlighted itself, and it
    // is written on refusal as well.
    static bool dropFiles(ImagePaletteView& view, const std::vector<fs::path>& files, bool* entered = nullptr) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& f : files) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
        }
        data.setUrls(urls);
        const QPoint at = view.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        if (entered) {
            *entered = enter.isAccepted() && view.isDropTarget();
        }
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();

private:
    fs::path m_pictures;
};

TEST_F(ImageColorPanelTest, TheSpectrumIsPickedCornerToCorner) {
    ImagePalettesManager store;
    auto panel = makePanel(store);
    EXPECT_EQ(popupTags(*panel), (std::vector<int>{ImageColorPanel::spectrumTag, ImageColorPanel::separatorTag}));
    ImagePaletteView& view = *panel->ui().imagePaletteView;
    ASSERT_TRUE(view.imagePaletteBuffer());
    EXPECT_EQ((*view.imagePaletteBuffer())->size().width, 512);
    EXPECT_EQ((*view.imagePaletteBuffer())->size().height, 512);
    const auto spectrum = qik::spectrumPaletteBuffer();
    const QRectF area = view.paletteRect();

    pressAt(view, area.topRight());
    // The top right corner is column 511 and row 511, and the bottom left is 0 and 0, so palette
    // rows and the indicator's second value count upward from the bottom edge.
    EXPECT_EQ(panel->color(), *qik::paletteColor(spectrum, 511, 511));
    EXPECT_EQ(view.indicatorPoint(), (std::pair<double, double>{1, 1}));
    pressAt(view, area.bottomLeft());
    EXPECT_EQ(panel->color(), *qik::paletteColor(spectrum, 0, 0));

    // Far beyond the right edge, the last column.
    pressAt(view, {area.left() + 3, area.center().y()});
    // The position is clamped to the palette's area: 500 beyond the edge gives exactly 1, and so
    // column 511. The row expected below is the vertical fraction times 511, cut to a whole
    // number.
    pressAt(view, {area.right() + 500, area.center().y()}, QEvent::MouseMove);
    EXPECT_EQ(view.indicatorPoint().first, 1);
    EXPECT_EQ(panel->color(),
              *qik::paletteColor(spectrum, 511, static_cast<std::int64_t>(view.indicatorPoint().second * 511)));

    // The same place again picks nothing.
    panel->setColor({0.1f, 0.2f, 0.3f, 1});
    // The colour set in between acts as a marker: were the press to pick again, the spectrum's
    // colour would replace it. An unchanged indicator point leaves the panel's colour alone.
    pressAt(view, {area.right() + 500, area.center().y()});
    EXPECT_EQ(panel->color(), (PixelRGBA32{0.1f, 0.2f, 0.3f, 1}));

    // Disabled, nothing is picked.
    panel->setEnabled(false);
    EXPECT_FALSE(view.isEnabled());
    pressAt(view, area.center());
    EXPECT_EQ(panel->color(), (PixelRGBA32{0.1f, 0.2f, 0.3f, 1}));
}

TEST_F(ImageColorPanelTest, TheMiddleOfAHundredColumnsIsColumnFortyNine) {
    ImagePalettesManager store;
    (void)store.addImagePalette(picture("Strip.png", 100, 50));
    auto panel = makePanel(store);
    panel->selectFromPopup(0);
    ImagePaletteView& view = *panel->ui().imagePaletteView;
    const QRectF area = view.paletteRect();
    // The fraction 0.5 is scaled by the last column index, not by the count: 0.5 × 99 = 49.5, cut
    // to column 49. Its red level is 49 × 2 = 98.
    pressAt(view, {area.left() + area.width() / 2, area.top() + 1});
    EXPECT_EQ(view.indicatorPoint().first, 0.5);
    EXPECT_FLOAT_EQ(panel->color().red(), 98 / 255.0f);
    EXPECT_EQ(panel->ui().colorInspector->color(), panel->color()) << "the read-out shows the pick";
}

TEST_F(ImageColorPanelTest, ThePopupFollowsTheStoreAndTheDefault) {
    ImagePalettesManager store;
    const auto first = store.addImagePalette(picture("First.png"));
    const auto second = store.addImagePalette(picture("Second.png"));
    // The chosen palette is stored by its identifier and must be set before the panel is made,
    // since the panel selects it while being built.
    defaults->set(ImageColorPanel::selectedImagePaletteDefaultsKey, second.identifier);
    auto panel = makePanel(store);
    // −1 is Spectrum and −2 the separator; the palettes follow, tagged with their index in the
    // store. Second has tag 1 but sits at item 3, so tags and item positions must not be mixed up.
    EXPECT_EQ(popupTags(*panel), (std::vector<int>{-1, -2, 0, 1}));
    EXPECT_EQ(panel->ui().palettePopupButton->itemText(3), "Second");
    EXPECT_EQ(panel->ui().palettePopupButton->currentIndex(), 3);
    EXPECT_EQ(panel->ui().imagePaletteView->imagePaletteIdentifier(), second.identifier);

    // Choosing Spectrum removes the default altogether, so a missing value means Spectrum. It is
    // not a stored palette and can be neither renamed nor deleted.
    panel->selectFromPopup(ImageColorPanel::spectrumTag);
    EXPECT_FALSE(panel->ui().imagePaletteView->imagePaletteIdentifier());
    EXPECT_FALSE(defaults->string(ImageColorPanel::selectedImagePaletteDefaultsKey));
    panel->validateMenuItems();
    EXPECT_FALSE(panel->ui().renameAction->isEnabled());
    EXPECT_FALSE(panel->ui().deleteAction->isEnabled());

    panel->selectFromPopup(0);
    EXPECT_EQ(defaults->string(ImageColorPanel::selectedImagePaletteDefaultsKey), first.identifier);
    // The actions are brought up to date by this call, so it is made after a selection and before
    // their state is read.
    panel->validateMenuItems();
    EXPECT_TRUE(panel->ui().deleteAction->isEnabled());

    // Deleting the shown palette shows Spectrum; the pop-up loses it at the store's notice.
    panel->deleteImagePalette();
    EXPECT_FALSE(panel->ui().imagePaletteView->imagePaletteIdentifier());
    // The view switches at once, but the pop-up is rebuilt later, so its count is waited for:
    // Spectrum, the separator and Second make 3.
    ASSERT_TRUE(ui::test::waitUntil([&] { return panel->ui().palettePopupButton->count() == 3; }));
    EXPECT_EQ(panel->ui().palettePopupButton->itemText(2), "Second");
    EXPECT_EQ(panel->ui().palettePopupButton->currentIndex(), 0);
}

TEST_F(ImageColorPanelTest, RenamingInTheDialogKeepsThePaletteChosen) {
    ImagePalettesManager store;
    (void)store.addImagePalette(picture("Cloud.png"));
    const auto second = store.addImagePalette(picture("Sea.png"));
    auto panel = makePanel(store);
    panel->selectImagePalette(second);
    EXPECT_EQ(panel->ui().palettePopupButton->currentIndex(), 3);

    QString asked;
    // Renaming opens a modal dialog and does not return until it is closed, so the answer has to
    // be queued beforehand. The timer fires inside the dialog's own event loop, where the dialog
    // is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<qik::ui::ImageColorPanelRenamePaletteDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        asked = dialog->ui().textField->text();
        dialog->ui().textField->setText("Sky");
        // 1 is QDialog::Accepted, so the dialog closes as if confirmed and the new name is used.
        dialog->done(1);
    });
    panel->renameImagePalette();
    EXPECT_EQ(asked, "Sea");
    EXPECT_EQ(store.imagePalettes()[1].name, "Sky");
    ASSERT_TRUE(ui::test::waitUntil([&] { return panel->ui().palettePopupButton->itemText(3) == "Sky"; }));
    EXPECT_EQ(panel->ui().palettePopupButton->currentIndex(), 3);
    // The palette is still found by its identifier, which a rename does not change; the name alone
    // would have lost it.
    EXPECT_EQ(panel->ui().imagePaletteView->imagePaletteIdentifier(), second.identifier);
}

TEST_F(ImageColorPanelTest, DroppedPicturesBecomePalettesTheLastChosen) {
    ImagePalettesManager store;
    auto panel = makePanel(store);
    ImagePaletteView& view = *panel->ui().imagePaletteView;
    // The fixture's folder member is private, so the path is spelled out again. It has to match
    // the folder from SetUp, which exists by now and is removed in TearDown.
    const fs::path text = ui::test::temporaryRoot() / "palette-pictures" / "notes.txt";
    std::ofstream(text) << "no picture";
    // Starts as true, so the check for false below proves that the refused enter event was really
    // recorded.
    bool entered = true;
    EXPECT_FALSE(dropFiles(view, {text}, &entered));
    EXPECT_FALSE(entered) << "a text file is not highlighted";
    EXPECT_TRUE(store.imagePalettes().empty());

    // The files are added in the order given, and their names lose the extension. The last one,
    // Three, ends up shown and stored as the default.
    EXPECT_TRUE(dropFiles(view, {picture("One.png"), picture("Two.png"), picture("Three.png")}, &entered));
    EXPECT_TRUE(entered);
    // The highlight belongs to the drag and must be gone once the files are dropped.
    EXPECT_FALSE(view.isDropTarget());
    ASSERT_EQ(store.imagePalettes().size(), 3u);
    EXPECT_EQ(store.imagePalettes()[0].name, "One");
    EXPECT_EQ(store.imagePalettes()[2].name, "Three");
    EXPECT_EQ(view.imagePaletteIdentifier(), store.imagePalettes()[2].identifier);
    // Spectrum and the separator come before the three palettes, which makes 5 items with Three at
    // position 4.
    ASSERT_TRUE(ui::test::waitUntil([&] { return panel->ui().palettePopupButton->count() == 5; }));
    EXPECT_EQ(panel->ui().palettePopupButton->currentIndex(), 4);
    EXPECT_EQ(defaults->string(ImageColorPanel::selectedImagePaletteDefaultsKey), store.imagePalettes()[2].identifier);
}

TEST_F(ImageColorPanelTest, AColourSpaceChangeConvertsAtTheNextDrawing) {
    ImagePalettesManager store;
    const auto palette = store.addImagePalette(picture("Field.png"));
    auto panel = makePanel(store);
    panel->selectImagePalette(palette);
    ImagePaletteView& view = *panel->ui().imagePaletteView;
    // repaint() draws at once instead of queueing, so the buffer made while drawing is there on
    // the next line.
    view.repaint();
    ASSERT_TRUE(view.hasImagePaletteBuffer());
    const auto before = *qik::paletteColor(*view.imagePaletteBuffer(), 60, 10);

    // A new colour space only drops the converted buffer; the conversion waits until the view is
    // drawn. The state is therefore checked before the next repaint.
    panel->setColorSpace(cg::ColorSpace::genericGrayGamma2_2());
    EXPECT_FALSE(view.hasImagePaletteBuffer()) << "cleared until drawn";
    view.repaint();
    panel->setColorSpace(cg::ColorSpace::displayP3());
    view.repaint();
    ASSERT_TRUE(view.hasImagePaletteBuffer());
    const auto after = *qik::paletteColor(*view.imagePaletteBuffer(), 60, 10);
    EXPECT_NE(before, after);
    // Conversion must work on a buffer of the view's own. If it wrote into the store's, changing
    // the colour space would alter the saved palette.
    EXPECT_EQ(qik::paletteColor(store.imagePalettes()[0].buffer, 60, 10), qik::paletteColor(palette.buffer, 60, 10))
        << "the stored palette is unchanged";
}

TEST_F(ImageColorPanelTest, TheChooserShowsTheImagePage) {
    ColorControl chooser(*defaults);
    // Switching also records the panel's name in the defaults. The chooser returns its panels by a
    // more general type, hence the casts below.
    chooser.switchPanel(ColorControl::imagePanel);
    EXPECT_EQ(defaults->string(ColorControl::selectedPanelDefaultsKey), "Image");
    EXPECT_TRUE(dynamic_cast<ImageColorPanel*>(chooser.panel(ColorControl::imagePanel)));
    // The colour space set on the chooser must be passed on to the page and from there to its
    // palette view.
    chooser.setColorSpace(cg::ColorSpace::displayP3());
    auto* page = dynamic_cast<ImageColorPanel*>(chooser.panel(ColorControl::imagePanel));
    EXPECT_EQ(page->ui().imagePaletteView->colorSpace(), cg::ColorSpace::displayP3());
}

} // namespace
