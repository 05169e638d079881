/*
 * Reads a recent document's name, pixel size and thumbnail on a background queue and keeps them in
 * an item that is used on the main queue. A new file, being shown and a refresh all lead to
 * readIfChanged, which has one current look at a time: startLook compares the file's stamp with
 * that of the last read, and either lookEnded alone or readStarted and then readEnded answers on
 * the main queue. The number in m_looks ties an answer to its look, so answers for a file shown
 * earlier are dropped. Opening goes through the page setup controller on a later turn.
 */
#include "CorvaloApp/StartWindow/RecentDocumentItem.hpp"

#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/ReadOnlyFile.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include <mutex>
#include <sys/stat.h>

namespace corvalo {

namespace {

// A stored thumbnail is at most 512 pixels a side; anything else in that slot is not one.
constexpr int storedThumbnailSide = 512;
// What decoding a thumbnail may take, in megabytes, whatever the file claims.
constexpr int thumbnailAllocationLimit = 256;
// The files read whole for their header or stored thumbnail; larger ones show the icon.
constexpr std::uintmax_t largestFileRead = std::uintmax_t(1) << 30;
// The layered files whose merged image a thumbnail is made of.
constexpr std::uintmax_t largestLayeredFileRead = std::uintmax_t(256) << 20;

// A file whose size cannot be had, a missing one for instance, counts as not readable. The limit
// itself still passes: 1073741824 bytes are read, one more is not.
bool isReadableSize(const std::filesystem::path& url) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(url, ec);
    return !ec && size <= largestFileRead;
}

QImage decodeScaled(QImageReader& reader) {
    reader.setAllocationLimit(thumbnailAllocationLimit);
    const QSize size = reader.size();
    // A reader that cannot tell the size beforehand decodes unscaled, still under the allocation
    // limit.
    if (size.isValid() && !size.isEmpty()) {
        // The lower bound keeps a side from vanishing: in a box of 200 by 100, an image of 4000 by
        // 10 scales to 200 by 0 and becomes 200 by 1. The upper bound prevents enlarging: 50 by 40
        // would scale to 125 by 100 and stays 50 by 40.
        reader.setScaledSize(size.scaled(QSize(recentThumbnailWidth, recentThumbnailHeight), Qt::KeepAspectRatio)
                                 .expandedTo(QSize(1, 1))
                                 .boundedTo(size));
    }
    return reader.read();
}

// The native document's own thumbnail: a JPEG within 512 pixels under "Thumbnail" of its
// top-level dictionary. The file is outside input: anything else gives nothing.
QImage nativeThumbnail(const std::filesystem::path& url) {
    if (!isReadableSize(url)) {
        return {};
    }
    try {
        const fnd::plist::Value root = fnd::plist::read(fnd::plist::readFileData(url));
        const auto* form = root.getIf<fnd::plist::Dictionary>();
        const fnd::plist::Value* value = form ? form->find("Thumbnail") : nullptr;
        const auto* data = value ? value->getIf<fnd::plist::Data>() : nullptr;
        if (!data) {
            return {};
        }
        // The buffer works on this array without owning it, so the array has to outlive the reader
        // below.
        QByteArray bytes(reinterpret_cast<const char*>(data->bytes().data()), static_cast<qsizetype>(data->size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        const QSize size = reader.size();
        // Checked from the header, before any pixels are decoded: a side of 512 passes, 513 does
        // not.
        if (!size.isValid() || size.width() > storedThumbnailSide || size.height() > storedThumbnailSide) {
            return {};
        }
        return decodeScaled(reader);
    } catch (const std::exception&) {
        return {};
    }
}

// Gives text such as "4000 × 3000" for the first image in the file, or an empty string when the
// source, its images or either side is missing.
QString pixelSizeFromHeader(const std::filesystem::path& url) {
    if (!isReadableSize(url)) {
        return {};
    }
    try {
        const auto source = imageio::ImageSource::createWithFile(url);
        if (!source || source->count() == 0) {
            return {};
        }
        const imageio::PropertyDictionary properties = source->properties(0);
        const auto width = properties.integer(imageio::kCGImagePropertyPixelWidth);
        const auto height = properties.integer(imageio::kCGImagePropertyPixelHeight);
        if (!width || !height) {
            return {};
        }
        return QStringLiteral("%1 × %2").arg(*width).arg(*height);
    } catch (const std::exception&) {
        return {};
    }
}

// Narrows samples to 8 bits by keeping the high byte, so 65535 becomes 255 and 0x1234 becomes
// 0x12. Grey is repeated into the three colours, and alpha is taken from the last component. The
// caller has checked the component count, which is what makes the indices p + 1 and p + 2 valid
// for colour images.
template <typename Sample>
void copyIntoRGBA(const imageio::Image& from, QImage& to) {
    const bool grey = from.colorModel == imageio::ColorModel::monochrome;
    const std::size_t components = from.componentsPerPixel;
    constexpr int shift = sizeof(Sample) == 2 ? 8 : 0;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        const auto row = from.rowAs<Sample>(y);
        uchar* out = to.scanLine(static_cast<int>(y));
        // Here p counts samples, not pixels: with four components and a width of 100 the loop ends
        // at p = 400. It stops earlier on a short row and ignores padding at the end of a long
        // one.
        for (std::size_t p = 0; p + components <= row.size() && p / components < from.width; p += components) {
            const auto r = static_cast<uchar>(row[p] >> shift);
            *out++ = r;
            *out++ = grey ? r : static_cast<uchar>(row[p + 1] >> shift);
            *out++ = grey ? r : static_cast<uchar>(row[p + 2] >> shift);
            *out++ = from.hasAlpha() ? static_cast<uchar>(row[p + components - 1] >> shift) : uchar(255);
        }
    }
}

// Palette entries, as the importer shows them: an index past the table is opaque black.
void copyIndexedIntoRGBA(const imageio::Image& from, QImage& to) {
    // The table holds four bytes an entry, and a partial entry at the end is not counted: 40 bytes
    // give 10 entries, so index 10 already falls past the table.
    const std::size_t entries = from.colorTable.size() / 4;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        const auto row = from.rowAs<std::uint8_t>(y);
        uchar* out = to.scanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < row.size() && x < from.width; ++x) {
            const std::size_t i = row[x];
            for (std::size_t c = 0; c < 4; ++c) {
                *out++ = i < entries ? from.colorTable[4 * i + c] : (c == 3 ? uchar(255) : uchar(0));
            }
        }
    }
}

// An image file the desktop's image readers do not take (HEIF, say): its first image
// through the program's own image readers, within the thumbnail's memory, scaled down.
QImage decodedByOwnReaders(const std::filesystem::path& url) {
    if (!isReadableSize(url)) {
        return {};
    }
    try {
        imageio::SourceOptions options;
        // The same 256 megabytes as in decodeScaled, here in bytes: 268435456.
        options.maxPixelBytes = std::uint64_t(thumbnailAllocationLimit) << 20;
        const auto source = imageio::ImageSource::createWithFile(url, options);
        if (!source || source->count() == 0) {
            return {};
        }
        const imageio::Image image = source->createImage(0, imageio::FloatSamples::notAllowed);
        const bool grey = image.colorModel == imageio::ColorModel::monochrome;
        const bool indexed = image.colorModel == imageio::ColorModel::indexed;
        // The copy loops rely on these checks. They let through grey with 1 component, or 2 with
        // alpha, colour with 3 or 4, and 8-bit indexed with 1. The bound on the sides also keeps
        // the casts to int below in range.
        if ((!grey && !indexed && image.colorModel != imageio::ColorModel::rgb) ||
            (image.bitsPerComponent != 8 && image.bitsPerComponent != 16) ||
            (indexed && (image.bitsPerComponent != 8 || image.hasAlpha())) ||
            image.componentsPerPixel != (grey || indexed ? 1u : 3u) + (image.hasAlpha() ? 1u : 0u) ||
            image.width == 0 || image.height == 0 || image.width > 65535 || image.height > 65535) {
            return {};
        }
        QImage picture(static_cast<int>(image.width), static_cast<int>(image.height),
                       image.alphaInfo == imageio::AlphaInfo::premultipliedLast ? QImage::Format_RGBA8888_Premultiplied
                                                                                : QImage::Format_RGBA8888);
        // An image that could not be allocated has no rows to write into.
        if (picture.isNull()) {
            return {};
        }
        if (indexed) {
            copyIndexedIntoRGBA(image, picture);
        } else if (image.bitsPerComponent == 16) {
            copyIntoRGBA<std::uint16_t>(image, picture);
        } else {
            copyIntoRGBA<std::uint8_t>(image, picture);
        }
        // Cutting the box to the picture's own size keeps small pictures from being enlarged.
        return picture.scaled(QSize(recentThumbnailWidth, recentThumbnailHeight).boundedTo(picture.size()),
                              Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } catch (const std::exception&) {
        return {};
    }
}

// A PSD or PSB file's merged image through the layered-file reader (the image source reads
// only such a file's header). The reader builds every layer too, so a large file shows its
// icon instead, and the items read one such file at a time.
QImage layeredFileThumbnail(const std::filesystem::path& url) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(url, ec);
    // Decided before the lock is taken, so a file that is too large never waits for another one to
    // be read.
    if (ec || size > largestLayeredFileRead) {
        return {};
    }
    // One mutex for the whole process, held until the thumbnail is scaled, so that the memory of
    // two layered files is not in use here at once.
    static std::mutex oneAtATime;
    const std::scoped_lock reading(oneAtATime);
    try {
        const fnd::ReadOnlyFile file(url);
        const qio::PSDWrapper psd(file, qio::PSDStoredChannels::released);
        const auto merged = psd.compositeImage();
        if (!merged) {
            return {};
        }
        const QImage picture =
            qik::ui::toQImage((*merged)->cgImage(psd.colorSpace, cg::RenderingIntent::defaultIntent));
        if (picture.isNull()) {
            return {};
        }
        return picture.scaled(QSize(recentThumbnailWidth, recentThumbnailHeight).boundedTo(picture.size()),
                              Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// Does blocking file access, so startLook calls its reader on a background queue. A null thumbnail
// in the result is a valid answer: readEnded puts the file's icon in its place.
RecentDocumentDetails readRecentDocumentDetails(const std::filesystem::path& url) {
    RecentDocumentDetails details;
    details.name = QString::fromStdString(url.filename().string());
    // The type comes from the file name, not the content. A native document leaves pixelSize
    // empty.
    if (FileTypes::typeForFileName(url.filename().string()) == nativeTypeIdentifier) {
        details.thumbnail = nativeThumbnail(url);
        return details;
    }
    details.pixelSize = pixelSizeFromHeader(url);
    QImageReader reader(QString::fromStdString(url.string()));
    details.thumbnail = decodeScaled(reader);
    // The slower readers run only when the desktop's give no picture. Layered files need their own
    // path, since the image source reads just their header.
    if (details.thumbnail.isNull()) {
        const std::string type = FileTypes::typeForFileName(url.filename().string());
        details.thumbnail = type == imageio::kTypePSD || type == imageio::kTypePSB ? layeredFileThumbnail(url)
                                                                                   : decodedByOwnReaders(url);
    }
    return details;
}

// Asks the desktop's file manager to select the file, and opens the folder that holds it when no
// session bus or no such service answers.
bool revealInFileManager(const std::filesystem::path& url) {
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(url.string())).toString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{uri} << QString();
        // Blocks the calling thread for up to two seconds. A timeout comes back as an error
        // message, not a reply, and so leads to the fallback below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return true;
        }
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(url.parent_path().string())));
}

// Items have to be owned by a shared_ptr: startLook and open use weak_from_this, which is empty
// otherwise, and their queued results would then all be dropped.
std::shared_ptr<RecentDocumentItem> RecentDocumentItem::make() {
    return std::shared_ptr<RecentDocumentItem>(new RecentDocumentItem());
}

RecentDocumentItem::RecentDocumentItem()
    : presentError([](const DocumentError& error) {
          // Modal, so presentError returns once the box is dismissed. With no active window the
          // box has no parent.
          QMessageBox::critical(QApplication::activeWindow(), {}, QString::fromStdString(error.localizedDescription));
      }),
      revealFile(revealInFileManager) {}

void RecentDocumentItem::tellChanged() const {
    if (changed) {
        changed();
    }
}

// Drops only what is displayed. Telling the observer and resetting the read state are left to the
// caller.
void RecentDocumentItem::clear() {
    m_image = QImage();
    m_title.clear();
    m_additionalInfo.clear();
}

// Setting the same file again keeps the picture and starts no look; refresh is the way to check it
// for changes. With no file the item is left empty.
void RecentDocumentItem::setRepresentedObject(std::optional<std::filesystem::path> url) {
    if (url == m_url) {
        return;
    }
    m_url = std::move(url);
    m_hasRead = false;
    m_readStamp.reset();
    // What a look at the file shown before still tells is dropped.
    ++m_looks;
    // If this stayed true, readIfChanged would wait for the old look, whose number no longer
    // matches and which therefore could never clear it. Example: look 4 runs for the old file, the
    // count goes to 5 here and the new file's look is 6, so answers carrying 4 are ignored.
    m_looking = false;
    m_lookAgain = false;
    clear();
    tellChanged();
    readIfChanged();
}

// Hiding does not cancel a running look; its result is still stored.
void RecentDocumentItem::setShown(bool shown) {
    m_shown = shown;
    readIfChanged();
}

void RecentDocumentItem::refresh() { readIfChanged(); }

// Gives none when the file cannot be examined. Two such results compare equal, so a file that
// stays missing is not read over and over.
std::optional<RecentDocumentItem::FileStamp> RecentDocumentItem::stampOf(const std::filesystem::path& url) {
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // The change time as well: a save that restores the old modification time still sets it.
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

void RecentDocumentItem::readIfChanged() {
    if (!m_shown || !m_url) {
        return;
    }
    // While a look runs, no second one starts for the same file. The request is remembered only if
    // the worker may already have taken its stamp, and lookEnded then acts on it.
    if (m_looking) {
        // A look that has not taken the stamp yet sees this change as well.
        m_lookAgain = m_lookAgain || m_stampTaken->load();
        return;
    }
    startLook();
}

void RecentDocumentItem::startLook() {
    m_looking = true;
    m_lookAgain = false;
    // A new flag for each look, because a worker of an earlier look may still set its own.
    m_stampTaken = std::make_shared<std::atomic<bool>>(false);
    const std::uint64_t look = ++m_looks;
    // The stamp of the last read, none when there was none.
    std::optional<std::optional<FileStamp>> read;
    // The outer optional tells whether there was a read at all, the inner one whether the file had
    // a stamp then. Without a previous read the worker always reads, even if the file has no
    // stamp.
    if (m_hasRead) {
        read = m_readStamp;
    }
    const std::filesystem::path path = *m_url;
    // The worker gets copies and a weak pointer: it touches no member off the main queue, and it
    // does not keep an item alive that the window has let go.
    std::weak_ptr<RecentDocumentItem> weak = weak_from_this();
    dispatch::globalQueue(dispatch::QoS::userInitiated)
        ->async([weak, path, look, read, reader = detailsReader, taken = m_stampTaken] {
            // Set before the stamp is taken. The other way round, a change reported between the
            // two steps would be in neither this stamp nor a further look; this way the worst case
            // is one look too many.
            taken->store(true);
            // Taken before the read: a save that ends during it leaves another stamp, so the
            // next look reads the file again.
            const std::optional<FileStamp> stamp = stampOf(path);
            if (read && *read == stamp) {
                dispatch::mainQueue()->async([weak, look] {
                    if (const auto item = weak.lock()) {
                        item->lookEnded(look);
                    }
                });
                return;
            }
            // Queued ahead of the read, so an outdated picture goes away while a slow read is
            // still under way.
            dispatch::mainQueue()->async([weak, look, stamp] {
                if (const auto item = weak.lock()) {
                    item->readStarted(look, stamp);
                }
            });
            RecentDocumentDetails details = reader(path);
            dispatch::mainQueue()->async([weak, look, details = std::move(details)]() mutable {
                if (const auto item = weak.lock()) {
                    item->readEnded(look, std::move(details));
                }
            });
        });
}

void RecentDocumentItem::lookEnded(std::uint64_t look) {
    // A look at a file shown before ends nothing of the look now running.
    if (look != m_looks) {
        return;
    }
    m_looking = false;
    // Through readIfChanged and not startLook, since the item may have been hidden in the
    // meantime.
    if (m_lookAgain) {
        readIfChanged();
    }
}

void RecentDocumentItem::readStarted(std::uint64_t look, const std::optional<FileStamp>& stamp) {
    // Counted before the check, so reads whose result is later dropped are included.
    ++m_readCount;
    if (look != m_looks) {
        return;
    }
    // On the first read there is nothing to remove, as setRepresentedObject has cleared the item.
    // The title stays in place until readEnded.
    if (m_hasRead) {
        // What was read shows the file as it was.
        m_image = QImage();
        m_additionalInfo.clear();
        tellChanged();
    }
    m_hasRead = true;
    m_readStamp = stamp;
}

void RecentDocumentItem::readEnded(std::uint64_t look, RecentDocumentDetails details) {
    // The item may show another file meanwhile.
    if (look != m_looks || !m_url) {
        return;
    }
    m_title = details.name;
    m_additionalInfo = details.pixelSize;
    // The icon is made here and not in the reader, because pixmaps belong to the GUI thread. It is
    // square, with the thumbnail's height as its side.
    if (details.thumbnail.isNull()) {
        const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(m_url->string())));
        details.thumbnail = icon.pixmap(QSize(recentThumbnailHeight, recentThumbnailHeight)).toImage();
    }
    m_image = std::move(details.thumbnail);
    tellChanged();
    // Last, because it may start the next look at once. If the file was saved and refreshed during
    // this read, m_lookAgain is set, and the new look finds a stamp other than m_readStamp and
    // reads again.
    lookEnded(look);
}

// Marks the item as opening and tells the observer first, then does the open on a later turn of
// the main queue. The mark goes when the controller calls the completion.
void RecentDocumentItem::open() {
    if (!pageSetupController || !m_url) {
        presentError(makeDocumentError(ErrorConstants::internalInconsistency));
        return;
    }
    m_isOpening = true;
    tellChanged();
    std::weak_ptr<RecentDocumentItem> weak = weak_from_this();
    NewPageSetupController* controller = pageSetupController;
    // The controller is held as a plain pointer, so this token has to be checked before the
    // pointer is used in the later turn.
    const std::weak_ptr<const void> controllerAlive = controller->lifetime();
    const std::filesystem::path url = *m_url;
    dispatch::mainQueue()->async([weak, controller, controllerAlive, url] {
        // A failed open shows nothing here; the indicator goes either way.
        const auto ended = [weak](const std::exception_ptr&) {
            // The item itself may be gone by then, for instance when the open closes the start
            // window.
            if (const auto item = weak.lock()) {
                item->m_isOpening = false;
                item->tellChanged();
            }
        };
        // The start window may have gone before this turn: then there is nothing to open through.
        if (controllerAlive.expired()) {
            ended(nullptr);
            return;
        }
        controller->openRecentDocument(url, ended);
    });
}

void RecentDocumentItem::showInFinder() {
    if (!m_url) {
        presentError(makeDocumentError(ErrorConstants::internalInconsistency));
        return;
    }
    revealFile(*m_url);
}

// Finds the open action by its object name, "open", and disables it while an open is under way.
// Actions with other names are always enabled.
void RecentDocumentItem::menuWillOpen(QMenu& menu) const {
    for (QAction* action : menu.actions()) {
        action->setEnabled(action->objectName() != QLatin1String("open") || !m_isOpening);
    }
}

} // namespace corvalo
