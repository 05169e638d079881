/*
 * Drives one scanner from a form of controls, with device work on the SANE queue and the widgets
 * on the main thread. Each shown scanner gets a session object, shared with the queued work;
 * comparing it with the view's current session tells whether a late result still belongs on
 * screen. The user's changes go through submit() to the connection, and the options it returns
 * come back to showOptions(), which refills the form under a flag that keeps the refill from being
 * sent out again. Closing a session marks it first and then queues the release of its connection.
 */
#include "CorvaloApp/DeviceImport/ScannerDeviceView.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>

namespace corvalo {

namespace {

QString scannerText(std::string_view key, std::string_view comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

} // namespace

// Shared by the view and by queued blocks, so it outlives a change of scanner or the view itself
// until the last block has run. The flag is atomic because the main thread sets it while the SANE
// queue reads it.
struct ScannerDeviceView::Session {
    std::unique_ptr<ScannerConnection> connection; // on the SANE queue only
    std::atomic<bool> closed{false};
};

ScannerDeviceView::ScannerDeviceView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_ui.mode = new QComboBox(this);
    form->addRow(scannerText("Mode:", "Scanner view label of the scan mode"), m_ui.mode);
    auto* resolution = new QHBoxLayout;
    m_ui.resolutionList = new QComboBox(this);
    m_ui.resolutionRange = new QSpinBox(this);
    m_ui.resolutionRange->setSuffix(" dpi");
    resolution->addWidget(m_ui.resolutionList);
    resolution->addWidget(m_ui.resolutionRange);
    form->addRow(scannerText("Resolution:", "Scanner view label of the scan resolution"), resolution);
    const auto makeEdge = [this] {
        auto* box = new QDoubleSpinBox(this);
        box->setDecimals(1);
        // Without keyboard tracking the value changes on Return, focus loss or a step, not at each
        // digit, so typing 120 does not send areas for 1 and 12 first.
        box->setKeyboardTracking(false);
        return box;
    };
    m_ui.left = makeEdge();
    m_ui.top = makeEdge();
    m_ui.right = makeEdge();
    m_ui.bottom = makeEdge();
    m_ui.areaUnit = new QLabel(this);
    auto* origin = new QHBoxLayout;
    origin->addWidget(m_ui.left);
    origin->addWidget(m_ui.top);
    auto* end = new QHBoxLayout;
    end->addWidget(m_ui.right);
    end->addWidget(m_ui.bottom);
    end->addWidget(m_ui.areaUnit);
    form->addRow(scannerText("Area from:", "Scanner view label of the scan area's top-left corner"), origin);
    form->addRow(scannerText("Area to:", "Scanner view label of the scan area's bottom-right corner"), end);
    layout->addLayout(form);
    layout->addStretch(1);
    auto* bottom = new QHBoxLayout;
    m_ui.status = new QLabel(this);
    m_ui.status->setWordWrap(true);
    m_ui.scanButton = new QPushButton(scannerText("Scan", "Scanner view button that starts a scan"), this);
    bottom->addWidget(m_ui.status, 1);
    bottom->addWidget(m_ui.scanButton);
    layout->addLayout(bottom);

    // The activated signal comes from a user's choice only, not from the refill. The item text is
    // the scanner's own mode string, so it goes back unchanged and must not be translated for
    // display.
    connect(m_ui.mode, &QComboBox::activated, this, [this](int index) {
        if (!m_updating) {
            setMode(m_ui.mode->itemText(index).toStdString());
        }
    });
    connect(m_ui.resolutionList, &QComboBox::activated, this, [this](int index) {
        if (!m_updating) {
            // The resolution is read from the item's data, a double, so the shown text with its "
            // dpi" is never parsed.
            setResolution(m_ui.resolutionList->itemData(index).toDouble());
        }
    });
    connect(m_ui.resolutionRange, &QSpinBox::editingFinished, this, [this] {
        if (!m_updating) {
            setResolution(m_ui.resolutionRange->value());
        }
    });
    // Unlike activated, valueChanged also fires when code sets a value, which is why areaEdited()
    // has to check m_updating.
    for (QDoubleSpinBox* edge : {m_ui.left, m_ui.top, m_ui.right, m_ui.bottom}) {
        connect(edge, &QDoubleSpinBox::valueChanged, this, [this] { areaEdited(); });
    }
    connect(m_ui.scanButton, &QPushButton::clicked, this, [this] { scan(); });
    // Stays disabled until showOptions() has options from an open scanner to show.
    setEnabled(false);
}

// Runs the ordinary closing path, so the connection is released on the SANE queue. The child
// widgets it touches still exist here, as the QWidget base deletes them later.
ScannerDeviceView::~ScannerDeviceView() { setScannerDevice(std::nullopt); }

QString ScannerDeviceView::statusText() const { return m_ui.status->text(); }

void ScannerDeviceView::setStatus(const QString& status) { m_ui.status->setText(status); }

void ScannerDeviceView::setScannerDevice(std::optional<ImageCaptureDevice> device) {
    if (m_session) {
        // The mark goes up before the release is queued, so blocks of this session that start
        // later return without using the scanner. The block holds its own reference, which lets
        // the view drop the session at once.
        m_session->closed = true;
        saneQueue()->async([session = m_session] { session->connection.reset(); });
        m_session.reset();
    }
    m_device = std::move(device);
    m_options.reset();
    // Answers for the old session are dropped, so a scan still under way there would never clear
    // this flag itself.
    m_scanning = false;
    setEnabled(false);
    if (!m_device) {
        setStatus({});
        return;
    }
    m_session = std::make_shared<Session>();
    setStatus(scannerText("Connecting to the scanner…", "Scanner view status while the scanner opens"));
    const auto session = m_session;
    QPointer<ScannerDeviceView> view(this);
    saneQueue()->async([session, view, name = m_device->port] {
        // When the user switches quickly from one scanner to the next, an open that has not
        // started yet is skipped.
        if (session->closed) {
            return;
        }
        std::optional<ScannerOptions> options;
        QString failure;
        try {
            session->connection = ScannerConnection::open(name);
            options = session->connection->options();
        } catch (const std::exception& error) {
            // options() can throw after open() succeeded. Dropping the connection then makes
            // submit() skip later work for this session instead of using a half-opened scanner.
            session->connection.reset();
            failure = QString::fromStdString(error.what());
        }
        dispatch::mainQueue()->async([session, view, options, failure] {
            // The view pointer is tested before it is dereferenced, and only here on the main
            // thread. A differing session means another scanner, or none, was chosen while this
            // one opened.
            if (!view || view->m_session != session) {
                return;
            }
            if (options) {
                view->showOptions(*options);
                view->setStatus({});
            } else {
                // After a failed open the view stays disabled and m_options empty; only the error
                // text changes.
                view->setStatus(failure);
            }
        });
    });
}

// Runs `work` on the SANE queue with the open connection and a `reply` function that carries an
// answer back to the main thread. Work is dropped silently when there is no session, when it was
// closed, or when its connection did not open. An answer runs only while its session is still the
// one shown.
void ScannerDeviceView::submit(
    std::function<void(ScannerConnection&, const std::function<void(std::function<void(ScannerDeviceView&)>)>&)> work) {
    const auto session = m_session;
    if (!session) {
        return;
    }
    QPointer<ScannerDeviceView> view(this);
    const std::function<void(std::function<void(ScannerDeviceView&)>)> reply =
        [session, view](std::function<void(ScannerDeviceView&)> answer) {
            dispatch::mainQueue()->async([session, view, answer = std::move(answer)] {
                if (view && view->m_session == session) {
                    answer(*view);
                }
            });
        };
    saneQueue()->async([session, work = std::move(work), reply] {
        if (session->closed || !session->connection) {
            return;
        }
        try {
            work(*session->connection, reply);
        } catch (const std::exception& error) {
            const QString message = QString::fromStdString(error.what());
            // Any failed call ends up here, a scan as well as an option change, so the scan state
            // is reset along with showing the message.
            reply([message](ScannerDeviceView& v) {
                v.m_scanning = false;
                v.m_ui.scanButton->setEnabled(true);
                v.setStatus(message);
            });
        }
    });
}

void ScannerDeviceView::showOptions(const ScannerOptions& options) {
    m_options = options;
    // Set for the whole refill: setRange() and setValue() below emit valueChanged, and each would
    // otherwise submit an area made of partly old edges, whose answer would refill the form again.
    // It must be cleared on every way out.
    m_updating = true;
    setEnabled(true);
    m_ui.mode->clear();
    for (const auto& mode : options.modes) {
        m_ui.mode->addItem(QString::fromStdString(mode));
    }
    m_ui.mode->setCurrentText(QString::fromStdString(options.mode));
    m_ui.mode->setEnabled(!options.modes.empty());

    m_ui.resolutionList->clear();
    for (const double r : options.resolutions) {
        m_ui.resolutionList->addItem(QString::number(r) + " dpi", r);
    }
    m_ui.resolutionList->setVisible(!options.resolutions.empty());
    if (!options.resolutions.empty()) {
        // findData() gives -1 for a resolution not in the list, which leaves the box without a
        // selection rather than showing a wrong one.
        m_ui.resolutionList->setCurrentIndex(m_ui.resolutionList->findData(options.resolution));
    }
    m_ui.resolutionRange->setVisible(options.resolutions.empty());
    m_ui.resolutionRange->setEnabled(options.resolutionRange.has_value());
    if (options.resolutionRange) {
        // The limits are rounded inwards so that each whole number offered lies in the scanner's
        // range: 50.5 to 1200.7 becomes 51 to 1200.
        m_ui.resolutionRange->setRange(static_cast<int>(std::ceil(options.resolutionRange->minimum)),
                                       static_cast<int>(std::floor(options.resolutionRange->maximum)));
    }
    m_ui.resolutionRange->setValue(static_cast<int>(std::lround(options.resolution)));

    const bool hasArea = options.horizontalRange && options.verticalRange;
    for (QDoubleSpinBox* edge : {m_ui.left, m_ui.top, m_ui.right, m_ui.bottom}) {
        edge->setEnabled(hasArea);
    }
    if (hasArea) {
        // Ranges come before values, because a spin box clamps a new value to the range it has at
        // that moment.
        for (QDoubleSpinBox* edge : {m_ui.left, m_ui.right}) {
            edge->setRange(options.horizontalRange->minimum, options.horizontalRange->maximum);
        }
        for (QDoubleSpinBox* edge : {m_ui.top, m_ui.bottom}) {
            edge->setRange(options.verticalRange->minimum, options.verticalRange->maximum);
        }
        m_ui.left->setValue(options.left);
        m_ui.top->setValue(options.top);
        m_ui.right->setValue(options.right);
        m_ui.bottom->setValue(options.bottom);
    }
    m_ui.areaUnit->setText(options.areaInPixels ? scannerText("pixels", "Scanner view unit of an area in pixels")
                                                : scannerText("mm", "Scanner view unit of an area in millimetres"));
    m_ui.scanButton->setEnabled(!m_scanning);
    m_updating = false;
}

// The scanner answers with its full set of options, and the whole form is refilled from it. The
// controls thus show what the scanner reports, not what was asked for; setResolution() and
// setArea() work the same way.
void ScannerDeviceView::setMode(const std::string& mode) {
    submit([mode](ScannerConnection& scanner, const auto& reply) {
        const auto options = scanner.setMode(mode);
        reply([options](ScannerDeviceView& v) { v.showOptions(options); });
    });
}

void ScannerDeviceView::setResolution(double dotsPerInch) {
    submit([dotsPerInch](ScannerConnection& scanner, const auto& reply) {
        const auto options = scanner.setResolution(dotsPerInch);
        reply([options](ScannerDeviceView& v) { v.showOptions(options); });
    });
}

void ScannerDeviceView::setArea(double left, double top, double right, double bottom) {
    submit([=](ScannerConnection& scanner, const auto& reply) {
        const auto options = scanner.setArea(left, top, right, bottom);
        reply([options](ScannerDeviceView& v) { v.showOptions(options); });
    });
}

void ScannerDeviceView::areaEdited() {
    if (m_updating) {
        return;
    }
    // One changed edge sends all four, as the scanner takes the area as a whole.
    setArea(m_ui.left->value(), m_ui.top->value(), m_ui.right->value(), m_ui.bottom->value());
}

void ScannerDeviceView::scan() {
    // Options are present only after a successful open, and the flag keeps a second scan from
    // being queued behind the first.
    if (!m_session || !m_options || m_scanning) {
        return;
    }
    if (!m_downloads) {
        setStatus(scannerText("The download folder cannot be used.", "Scanner view status without a download folder"));
        return;
    }
    m_scanning = true;
    m_ui.scanButton->setEnabled(false);
    setStatus(scannerText("Scanning…", "Scanner view status while it scans"));
    QPointer<ScannerDeviceView> view(this);
    // The folder is copied at the click, so a later setDownloadsDirectory() does not redirect this
    // scan. `reply` is left unused because it drops answers of a closed session, and the file
    // written here would then stay behind. Exceptions from scanning or writing still reach the
    // handler in submit().
    submit([folder = *m_downloads, session = m_session, view](ScannerConnection& scanner, const auto&) {
        const ScannedImage scanned = scanner.scan();
        const auto file = writeScan(scanned, folder);
        // The scan goes to the delegate; one that nobody takes any more is deleted.
        dispatch::mainQueue()->async([file, session, view] {
            if (view && view->m_session == session) {
                view->m_scanning = false;
                view->m_ui.scanButton->setEnabled(true);
                view->setStatus({});
                if (view->didScanToURL) {
                    view->didScanToURL(file);
                    // Returning here leaves the file to the receiver; each other path falls
                    // through to the removal.
                    return;
                }
            }
            // With an error code the removal does not throw on a failure, which is ignored.
            std::error_code ec;
            std::filesystem::remove(file, ec);
        });
    });
}

} // namespace corvalo
