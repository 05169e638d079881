/*
 * Shows one camera's files as a list or icon grid and runs downloads, deletions, rotation, capture
 * and tethering on them. The widget and its maps belong to the main thread, while the camera
 * connection is used on a serial queue held by a Session. Choosing a device starts a new Session,
 * whose first block opens the camera and lists its files; later requests line up behind it.
 * Results come back through Reply, which drops them once the view has moved to another Session.
 * Rows of the list widget and indexes of m_files must stay in step, since selections are
 * translated to files by row number.
 */
#include "CorvaloApp/DeviceImport/CameraDeviceView.hpp"

#include "CorvaloApp/DeviceImport/SegmentedControl.hpp"
#include "Platform/foundation/Bundle.hpp"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <atomic>

namespace corvalo {

namespace {

// Cached thumbnails fit in a square of this side and placeholders fill it, so changing the icon
// size needs no new decode.
constexpr int thumbnailSide = 256;

// Key for the thumbnail and rotation maps. The separator keeps folder "/a" with name "bc" apart
// from folder "/ab" with name "c".
std::string keyOf(const CameraFileItem& file) { return file.folder + '\n' + file.name; }

QString text(std::string_view key, std::string_view comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// A small decode, bounded: the reader scales while it decodes where the format allows.
QImage decodeThumbnail(const std::vector<std::uint8_t>& bytes) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image. The target is a square, so an image turned on
    // its side still fits.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // The product is taken in 64 bits because two int sides can overflow. 20000 by 10000 is
        // exactly the limit and passes; anything larger gives a null image before pixels are
        // decoded.
        if (qint64(size.width()) * size.height() > qint64(200) * 1000 * 1000) {
            return {};
        }
        // Fits the longer side to 256 and also enlarges small images: 6000 by 4000 becomes 256 by
        // 170, and 100 by 50 becomes 256 by 128.
        reader.setScaledSize(size.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // Catches images whose size was unknown before decoding, which were therefore read at full
    // size.
    return image.width() > thumbnailSide || image.height() > thumbnailSide
               ? image.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : image;
}

QPixmap placeholderIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(QColor(128, 128, 128, 40));
    painter.drawRoundedRect(QRectF(side * 0.1, side * 0.2, side * 0.8, side * 0.6), 4, 4);
    return pixmap;
}

} // namespace

// State shared by the view and the blocks queued for one camera. Its address also identifies the
// connection: reopening the same camera makes a new Session, so answers meant for the old one no
// longer match.
struct CameraDeviceView::Session {
    dispatch::QueuePtr queue;
    std::unique_ptr<CameraConnection> connection; // on the queue only
    // Set once on the main thread when the view lets go of the camera. Blocks test it when they
    // start, so waiting work ends early but a running call is not interrupted.
    std::atomic<bool> closed{false};
    // Set on the main thread by the request and cleared either there on closing or on the queue
    // when tethering ends by itself.
    std::atomic<bool> tethering{false};
};

// Answers from the camera's queue, run on the main thread while the view still shows that
// camera and dropped otherwise.
struct CameraDeviceView::Reply {
    std::shared_ptr<Session> session;
    // Becomes null when the widget is destroyed. It is tested on the main thread, where the widget
    // lives, so the view cannot vanish between the test and the call.
    QPointer<CameraDeviceView> view;

    void operator()(std::function<void(CameraDeviceView&)> answer) const {
        // The members are copied into the block because this Reply may be gone before the main
        // thread runs it.
        dispatch::mainQueue()->async([session = session, view = view, answer = std::move(answer)] {
            if (view && view->m_session == session) {
                answer(*view);
            }
        });
    }
    // A downloaded file goes to the delegate; one that nobody takes any more is deleted.
    void handOver(const std::filesystem::path& file, int turns) const {
        // Whether somebody takes the file is decided when the block runs, so a download that
        // finishes after a change of camera is removed, not left in the folder.
        dispatch::mainQueue()->async([session = session, view = view, file, turns] {
            if (view && view->m_session == session && view->didDownloadFile) {
                view->didDownloadFile(file, turns);
                return;
            }
            // The error_code form keeps a failed removal from throwing into the main queue.
            std::error_code ec;
            std::filesystem::remove(file, ec);
        });
    }
};

CameraDeviceView::CameraDeviceView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    m_ui.files = new QListWidget(this);
    m_ui.files->setObjectName("cameraFiles");
    m_ui.files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui.files->setResizeMode(QListView::Adjust);
    m_ui.files->setMovement(QListView::Static);
    m_ui.files->setUniformItemSizes(true);
    layout->addWidget(m_ui.files, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ui.downloadButton = new QPushButton(text("Download", "Camera view button downloading the selected files"), this);
    m_ui.downloadAllButton = new QPushButton(text("Download All", "Camera view button downloading every file"), this);
    buttons->addWidget(m_ui.downloadButton);
    buttons->addWidget(m_ui.downloadAllButton);
    layout->addLayout(buttons);
    connect(m_ui.downloadButton, &QPushButton::clicked, this, [this] { downloadSelectedFiles(); });
    connect(m_ui.downloadAllButton, &QPushButton::clicked, this, [this] { downloadAllFiles(); });
    connect(m_ui.files, &QListWidget::itemSelectionChanged, this, [this] {
        m_ui.downloadButton->setEnabled(!m_ui.files->selectedItems().isEmpty());
        if (selectionDidChange) {
            selectionDidChange();
        }
    });
    m_ui.downloadButton->setEnabled(false);
    m_ui.downloadAllButton->setEnabled(false);
    setDisplayMode(DisplayMode::icon);
    setIconSize(m_iconSize);
}

// Goes through the normal change of device, so the camera is still closed on its queue and waiting
// answers find no matching session.
CameraDeviceView::~CameraDeviceView() { setCameraDevice(std::nullopt); }

void CameraDeviceView::setStatus(QString status) {
    if (status == m_status) {
        return;
    }
    m_status = std::move(status);
    if (statusDidChange) {
        statusDidChange(m_status);
    }
}

// Leaves the current camera, clears all that was known of it, then opens the new one in the
// background. With no device it stops after clearing. The old and new sessions have separate
// queues, so the new camera does not wait for the old one to finish.
void CameraDeviceView::setCameraDevice(std::optional<ImageCaptureDevice> device) {
    if (m_session) {
        // The camera closes on its own queue, after whatever it is doing.
        m_session->closed = true;
        m_session->tethering = false;
        // The block holds its own reference because the view drops its one next. A block that is
        // opening the camera right now is covered too: this one runs after it and closes what it
        // opened.
        m_session->queue->async([session = m_session] { session->connection.reset(); });
        m_session.reset();
    }
    m_device = std::move(device);
    // The maps are keyed by folder and name alone, which two cameras can share, so entries kept
    // from the last camera could show the wrong picture or rotation.
    m_files.clear();
    m_thumbnails.clear();
    m_turns.clear();
    m_listed = false;
    m_ui.files->clear();
    m_ui.downloadAllButton->setEnabled(false);
    if (!m_device) {
        setStatus({});
        return;
    }
    m_session = std::make_shared<Session>();
    m_session->queue = dispatch::makeSerialQueue("Camera " + m_device->port);
    setStatus(text("Connecting to the camera…", "Camera view status while the camera opens"));
    const auto session = m_session;
    QPointer<CameraDeviceView> view(this);
    session->queue->async([session, view, device = *m_device] {
        const Reply reply{session, view};
        if (session->closed) {
            return;
        }
        try {
            session->connection = CameraConnection::open(device);
            auto files = session->connection->listFiles();
            reply([files = std::move(files)](CameraDeviceView& v) mutable { v.showFiles(std::move(files)); });
        } catch (const std::exception& error) {
            // Also closes a camera that opened but could not be listed. Work submitted later then
            // finds no connection and returns.
            session->connection.reset();
            const QString message = QString::fromStdString(error.what());
            reply([message](CameraDeviceView& v) { v.setStatus(message); });
        }
    });
}

// Common path for work on the open camera. The work runs on the queue after all that was queued
// before it, and is skipped without a message if the session closed or the camera never opened. An
// exception ends that piece of work and becomes the status text; the connection stays open for the
// next.
void CameraDeviceView::submit(std::function<void(CameraConnection&, const Reply&)> work) {
    const auto session = m_session;
    if (!session) {
        return;
    }
    const Reply reply{session, QPointer<CameraDeviceView>(this)};
    session->queue->async([session, work = std::move(work), reply] {
        if (session->closed || !session->connection) {
            return;
        }
        try {
            work(*session->connection, reply);
        } catch (const std::exception& error) {
            const QString message = QString::fromStdString(error.what());
            reply([message](CameraDeviceView& v) { v.setStatus(message); });
        }
    });
}

void CameraDeviceView::showItemCount() {
    const auto count = m_files.size();
    setStatus(count == 1 ? text("1 item", "Camera view status with one file")
                         : text("%1 items", "Camera view status with the number of files").arg(count));
}

// Replaces the whole list, so the selection is lost, while thumbnails and rotations survive
// through their keys. It runs after opening, deleting, capturing and when tethering sees new
// files.
void CameraDeviceView::showFiles(std::vector<CameraFileItem> files) {
    m_files = std::move(files);
    m_listed = true;
    m_ui.files->clear();
    for (std::size_t row = 0; row < m_files.size(); ++row) {
        // Constructing the item with the list as parent appends it, which gives it the same row as
        // its index in m_files.
        auto* item = new QListWidgetItem(QString::fromStdString(m_files[row].name), m_ui.files);
        item->setToolTip(QString::fromStdString(m_files[row].folder));
        updateIcon(static_cast<int>(row));
    }
    m_ui.downloadAllButton->setEnabled(!m_files.empty());
    showItemCount();
    requestThumbnails();
}

// Rebuilds the icon from the unrotated cached image or the placeholder. Turns are applied afresh
// each time, so they do not add up in the cache.
void CameraDeviceView::updateIcon(int row) {
    QListWidgetItem* item = m_ui.files->item(row);
    if (!item) {
        return;
    }
    const std::string key = keyOf(m_files[static_cast<std::size_t>(row)]);
    const auto found = m_thumbnails.find(key);
    QPixmap pixmap = found != m_thumbnails.end() ? QPixmap::fromImage(found->second) : placeholderIcon(thumbnailSide);
    if (const int turns = quarterTurns(row); turns != 0) {
        pixmap = pixmap.transformed(QTransform().rotate(90.0 * turns));
    }
    item->setIcon(QIcon(pixmap));
}

// Queues one block per file without a cached thumbnail, so an error costs only that file and
// closing the session takes effect between files. A file that gave no image is tried again at the
// next listing.
void CameraDeviceView::requestThumbnails() {
    std::vector<CameraFileItem> missing;
    for (const auto& file : m_files) {
        if (!m_thumbnails.contains(keyOf(file))) {
            missing.push_back(file);
        }
    }
    for (const auto& file : missing) {
        submit([file](CameraConnection& camera, const Reply& reply) {
            QImage thumbnail;
            if (const auto preview = camera.preview(file)) {
                thumbnail = decodeThumbnail(*preview);
            }
            // No usable preview, so the file itself is decoded if it is within the size limit. An
            // exception from the preview call skips this step.
            if (thumbnail.isNull()) {
                if (const auto contents = camera.contents(file, maximumThumbnailSourceBytes)) {
                    thumbnail = decodeThumbnail(*contents);
                }
            }
            if (thumbnail.isNull()) {
                return;
            }
            reply([file, thumbnail](CameraDeviceView& v) {
                v.m_thumbnails[keyOf(file)] = thumbnail;
                // The list may have been replaced since the request, so the row is looked up by
                // file instead of being remembered.
                for (std::size_t row = 0; row < v.m_files.size(); ++row) {
                    if (v.m_files[row] == file) {
                        v.updateIcon(static_cast<int>(row));
                    }
                }
            });
        });
    }
}

bool CameraDeviceView::hasThumbnail(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_files.size() &&
           m_thumbnails.contains(keyOf(m_files[static_cast<std::size_t>(row)]));
}

// Clockwise quarter turns from 0 to 3; 0 for a row out of range or a file not rotated.
int CameraDeviceView::quarterTurns(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_files.size()) {
        return 0;
    }
    const auto found = m_turns.find(keyOf(m_files[static_cast<std::size_t>(row)]));
    return found == m_turns.end() ? 0 : found->second;
}

void CameraDeviceView::selectFiles(const std::vector<int>& rows) {
    m_ui.files->clearSelection();
    for (const int row : rows) {
        if (QListWidgetItem* item = m_ui.files->item(row)) {
            item->setSelected(true);
        }
    }
}

// The mode's integer value serves as the segment index, while the action reads segment 1 as the
// list, so the enum's values must agree with that.
void CameraDeviceView::setCustomModeControl(SegmentedControl* control) {
    m_modeControl = control;
    if (control) {
        control->setSelectedSegment(static_cast<int>(m_displayMode));
        control->action = [this](int segment) { setDisplayMode(segment == 1 ? DisplayMode::list : DisplayMode::icon); };
    }
}

void CameraDeviceView::setCustomDeleteControl(SegmentedControl* control) {
    if (control) {
        control->action = [this](int) { deleteSelectedFiles(); };
    }
}

void CameraDeviceView::setCustomRotateControl(SegmentedControl* control) {
    if (control) {
        control->action = [this](int segment) { rotateSelectedFiles(segment == 0 ? -1 : 1); };
    }
}

void CameraDeviceView::setCustomIconSizeSlider(QSlider* slider) {
    m_iconSizeSlider = slider;
    if (slider) {
        // Range and value are set before connecting, so adjusting the slider to its new range
        // cannot overwrite m_iconSize.
        slider->setRange(minimumIconSize, maximumIconSize);
        slider->setValue(m_iconSize);
        connect(slider, &QSlider::valueChanged, this, [this](int value) { setIconSize(value); });
    }
}

void CameraDeviceView::setDisplayMode(DisplayMode mode) {
    m_displayMode = mode;
    m_ui.files->setViewMode(mode == DisplayMode::icon ? QListView::IconMode : QListView::ListMode);
    m_ui.files->setWrapping(mode == DisplayMode::icon);
    m_ui.files->setFlow(mode == DisplayMode::icon ? QListView::LeftToRight : QListView::TopToBottom);
    // The icon and grid sizes depend on the mode, so they are computed again after it changes.
    setIconSize(m_iconSize);
    if (m_modeControl) {
        m_modeControl->setSelectedSegment(static_cast<int>(mode));
    }
}

void CameraDeviceView::setIconSize(int size) {
    // m_iconSize keeps the chosen size in list mode too, so going back to icons restores it.
    m_iconSize = std::clamp(size, minimumIconSize, maximumIconSize);
    // The list shows small icons beside the names; the slider sizes the thumbnails.
    const int side = m_displayMode == DisplayMode::icon ? m_iconSize : minimumIconSize;
    m_ui.files->setIconSize(QSize(side, side));
    // The extra space leaves room for the name: a side of 96 gives cells of 120 by 128. An empty
    // QSize turns the grid off for the list.
    m_ui.files->setGridSize(m_displayMode == DisplayMode::icon ? QSize(side + 24, side + 32) : QSize());
    // Setting the slider calls this method again through valueChanged; the comparison ends that
    // after one round.
    if (m_iconSizeSlider && m_iconSizeSlider->value() != m_iconSize) {
        m_iconSizeSlider->setValue(m_iconSize);
    }
}

void CameraDeviceView::rotateSelectedFiles(int turns) {
    for (QListWidgetItem* item : m_ui.files->selectedItems()) {
        const int row = m_ui.files->row(item);
        const std::string key = keyOf(m_files[static_cast<std::size_t>(row)]);
        // The remainder of a negative number is negative in C++, so 4 is added before the second
        // remainder. Turning left from 0 gives -1, then 3; turning right from 3 gives 4, then 0.
        m_turns[key] = ((m_turns[key] + turns) % 4 + 4) % 4;
        updateIcon(row);
    }
}

void CameraDeviceView::downloadSelectedFiles() {
    std::vector<std::pair<CameraFileItem, int>> chosen;
    // Walks the rows in order, so files download in the order shown and not in the order they were
    // selected. Rotations are copied here, so turning a file later does not affect this download.
    for (int row = 0; row < m_ui.files->count(); ++row) {
        if (m_ui.files->item(row)->isSelected()) {
            chosen.emplace_back(m_files[static_cast<std::size_t>(row)], quarterTurns(row));
        }
    }
    download(std::move(chosen));
}

void CameraDeviceView::downloadAllFiles() {
    std::vector<std::pair<CameraFileItem, int>> chosen;
    for (std::size_t row = 0; row < m_files.size(); ++row) {
        chosen.emplace_back(m_files[row], quarterTurns(static_cast<int>(row)));
    }
    download(std::move(chosen));
}

void CameraDeviceView::download(std::vector<std::pair<CameraFileItem, int>> files) {
    if (files.empty() || !m_session) {
        return;
    }
    if (!m_downloads) {
        setStatus(text("The download folder cannot be used.", "Camera view status without a download folder"));
        return;
    }
    // All files form one block, so other camera work waits until the batch ends. An error skips
    // the remaining files and leaves its message as the status; files already handed over stay
    // with the delegate.
    submit([files = std::move(files), folder = *m_downloads](CameraConnection& camera, const Reply& reply) {
        for (const auto& [file, turns] : files) {
            const QString name = QString::fromStdString(file.name);
            reply([name](CameraDeviceView& v) {
                v.setStatus(text("Downloading “%1”…", "Camera view status while a file downloads").arg(name));
            });
            reply.handOver(camera.download(file, folder), turns);
        }
        reply([](CameraDeviceView& v) { v.showItemCount(); });
    });
}

// Removes the selected files, stopping at the first failure, then shows the camera's new listing.
void CameraDeviceView::deleteSelectedFiles() {
    std::vector<CameraFileItem> chosen;
    for (int row = 0; row < m_ui.files->count(); ++row) {
        if (m_ui.files->item(row)->isSelected()) {
            chosen.push_back(m_files[static_cast<std::size_t>(row)]);
        }
    }
    if (chosen.empty()) {
        return;
    }
    submit([chosen = std::move(chosen)](CameraConnection& camera, const Reply& reply) {
        // The failure is held back so the listing can be refreshed first.
        std::exception_ptr failure;
        for (const auto& file : chosen) {
            try {
                camera.remove(file);
            } catch (...) {
                failure = std::current_exception();
                break;
            }
        }
        // What the camera holds now, also after a failure part of the way.
        auto files = camera.listFiles();
        reply([files = std::move(files)](CameraDeviceView& v) mutable { v.showFiles(std::move(files)); });
        // Thrown after the listing was posted: showFiles sets the item count as status, then the
        // error posted by submit replaces it.
        if (failure) {
            std::rethrow_exception(failure);
        }
    });
}

void CameraDeviceView::requestTakePicture() {
    if (!m_device || !m_device->canTakePicture) {
        return;
    }
    if (!m_downloads) {
        setStatus(text("The download folder cannot be used.", "Camera view status without a download folder"));
        return;
    }
    submit([folder = *m_downloads](CameraConnection& camera, const Reply& reply) {
        // The first test used the device description; this one asks the driver of the camera that
        // was opened.
        if (!camera.canTakePicture()) {
            return;
        }
        const CameraFileItem taken = camera.takePicture();
        const auto written = camera.download(taken, folder);
        // Handed over before listing, so an error while listing does not lose the picture.
        reply.handOver(written, 0);
        auto files = camera.listFiles();
        reply([files = std::move(files)](CameraDeviceView& v) mutable { v.showFiles(std::move(files)); });
    });
}

void CameraDeviceView::requestEnableTethering() {
    // The exchange sets the flag and reads its old value in one step, so a second request while
    // tethering runs does not start a second loop.
    if (!m_session || m_session->tethering.exchange(true)) {
        return;
    }
    const auto session = m_session;
    const Reply reply{session, QPointer<CameraDeviceView>(this)};
    // The folder is copied now and passed from round to round, so a later change of m_downloads
    // does not reach a running loop.
    session->queue->async([session, reply, folder = m_downloads] { tether(session, reply, folder); });
}

bool CameraDeviceView::isTethering() const { return m_session && m_session->tethering; }

// One round of tethering on the camera's queue: wait for new files, download them, refresh the
// list, then schedule the next round. Queuing each round anew, instead of looping here, lets other
// camera work run in between.
void CameraDeviceView::tether(const std::shared_ptr<Session>& session, const Reply& reply,
                              std::optional<std::filesystem::path> folder) {
    if (session->closed || !session->tethering) {
        return;
    }
    if (!session->connection) {
        // Not open (yet, or it failed): the opening ran before this, so it failed.
        session->tethering = false;
        return;
    }
    const auto started = dispatch::now();
    try {
        // Short waits, so downloads the user asks for meanwhile wait little.
        const auto added = session->connection->waitForAddedFiles(std::chrono::milliseconds(500));
        // The driver reports no events, so polling stops. An empty list only means nothing was
        // added in this round.
        if (!added) {
            session->tethering = false;
            return;
        }
        for (const auto& file : *added) {
            // Without a download folder new files are not fetched, but the listing below still
            // shows them.
            if (!folder) {
                break;
            }
            reply.handOver(session->connection->download(file, *folder), 0);
        }
        if (!added->empty()) {
            auto files = session->connection->listFiles();
            reply([files = std::move(files)](CameraDeviceView& v) mutable { v.showFiles(std::move(files)); });
        }
    } catch (const std::exception& error) {
        session->tethering = false;
        const QString message = QString::fromStdString(error.what());
        reply([message](CameraDeviceView& v) { v.setStatus(message); });
        return;
    }
    // A driver that answers at once gets asked again only after the wait it was given.
    const auto next = std::max(dispatch::now(), started + std::chrono::milliseconds(500));
    session->queue->asyncAfter(next, [session, reply, folder] { tether(session, reply, folder); });
}

} // namespace corvalo
