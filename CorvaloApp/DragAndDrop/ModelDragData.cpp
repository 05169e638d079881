/*
 * Turns dragged layers, channels and pages into mime data that produces its bytes on request.
 * modelDragData pairs each item with a pasteboard writer and a file name, and ModelDragData keeps
 * these pairs. Requests for the first object's own types go straight to its writer, while the
 * first request for the URL list writes the TIFF files and remembers their URLs.
 */
#include "CorvaloApp/DragAndDrop/ModelDragData.hpp"

#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvalo {

namespace {

class ModelDragData final : public QMimeData {
public:
    struct Entry {
        std::shared_ptr<const fnd::PasteboardWriting> writer;
        std::string fileName;
    };
    // Needs at least one entry, since the first supplies the types; modelDragData ensures this.
    // The body may use m_pasteboard because members are initialized before it runs.
    explicit ModelDragData(std::vector<Entry> entries) : m_entries(std::move(entries)) {
        for (const auto& type : m_entries.front().writer->writableTypes(m_pasteboard)) {
            m_types.append(QString::fromStdString(type));
        }
    }

    // Nothing is stored in the QMimeData base, so the formats are announced here. Asking for them
    // writes no files.
    [[nodiscard]] QStringList formats() const override { return QStringList{"text/uri-list"} + m_types; }
    [[nodiscard]] bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferredType) const override {
        if (type != QStringLiteral("text/uri-list")) {
            if (!m_types.contains(type)) {
                return {};
            }
            const auto data = m_entries.front().writer->pasteboardPropertyList(type.toStdString());
            return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
                        : QVariant();
        }
        // Later requests reuse the same files. If no file could be written, the list stays empty
        // and the next request tries again.
        if (m_urls.isEmpty()) {
            writeFiles();
        }
        // As bytes or text, the list has one encoded URL per line, each ended by CR LF as the
        // uri-list format requires. Other callers, such as QMimeData::urls(), get a list of QUrl
        // values.
        if (preferredType.id() == QMetaType::QByteArray || preferredType.id() == QMetaType::QString) {
            QByteArray list;
            for (const QUrl& url : m_urls) {
                list += url.toEncoded() + "\r\n";
            }
            return preferredType.id() == QMetaType::QString ? QVariant(QString::fromUtf8(list)) : QVariant(list);
        }
        QVariantList urls;
        for (const QUrl& url : m_urls) {
            urls.append(url);
        }
        return urls;
    }

private:
    void writeFiles() const {
        QTemporaryDir folder(QDir::tempPath() + "/corvalo-drag-XXXXXX");
        if (!folder.isValid()) {
            return;
        }
        // The target opens the files after this function has returned, so the folder must outlive
        // the local QTemporaryDir.
        folder.setAutoRemove(false);
        for (const auto& entry : m_entries) {
            const auto data = entry.writer->pasteboardPropertyList(fnd::pasteboardType::tiff);
            if (!data) {
                continue;
            }
            // Names are made unique within the folder: two layers may share a title.
            std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / entry.fileName;
            // Three entries named "A.tiff" become "A.tiff", "A 2.tiff" and "A 3.tiff".
            for (int n = 2; std::filesystem::exists(file); ++n) {
                file = file.parent_path() /
                       (std::filesystem::path(entry.fileName).stem().string() + " " + std::to_string(n) + ".tiff");
            }
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
            if (out) {
                m_urls.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
            }
        }
    }

    std::vector<Entry> m_entries;
    QStringList m_types;
    fnd::MemoryPasteboard m_pasteboard{std::string(fnd::pasteboardName::drag)};
    // Mutable because retrieveData is const yet fills the list on first use.
    mutable QList<QUrl> m_urls;
};

} // namespace

// Item order matters: the first entry alone decides which native types the drag offers. Each item
// must hold an object, as its file name is read here.
std::unique_ptr<QMimeData> modelDragData(const std::vector<DraggedItem>& items) {
    std::vector<ModelDragData::Entry> entries;
    for (const auto& item : items) {
        if (const auto* layer = std::get_if<std::shared_ptr<qik::ImageLayer>>(&item)) {
            entries.push_back({std::make_shared<qik::LayerPasteboardWriter>(*layer), (*layer)->filePromiseFileName()});
        } else if (const auto* channel = std::get_if<std::shared_ptr<qik::AlphaChannel>>(&item)) {
            entries.push_back(
                {std::make_shared<qik::AlphaChannelPasteboardWriter>(*channel), (*channel)->promisedFileName()});
        } else if (const auto* page = std::get_if<std::shared_ptr<qik::Page>>(&item)) {
            entries.push_back({std::make_shared<qik::PagePasteboardWriter>(*page), qik::pagePromisedFileName(**page)});
        }
    }
    if (entries.empty()) {
        return nullptr;
    }
    return std::make_unique<ModelDragData>(std::move(entries));
}

} // namespace corvalo
