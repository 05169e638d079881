#include "CorvaloApp/Application/ClipboardPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>

namespace corvalo {

namespace {

// Clipboard data whose promised types are made on first read and then kept.
class PromisingMimeData final : public QMimeData {
public:
    std::vector<std::string> order;
    std::map<std::string, fnd::Pasteboard::DataProvider, std::less<>> providers;

    void add(const std::string& type) {
        std::erase(order, type);
        order.push_back(type);
    }
    [[nodiscard]] QStringList formats() const override {
        QStringList out;
        for (const auto& type : order) {
            out << QString::fromStdString(type);
        }
        return out;
    }
    [[nodiscard]] bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        const auto it = providers.find(mimeType.toStdString());
        if (it != providers.end()) {
            auto* self = const_cast<PromisingMimeData*>(this);
            const auto provider = it->second;
            self->providers.erase(mimeType.toStdString());
            if (const auto made = provider()) {
                self->setData(mimeType, QByteArray(reinterpret_cast<const char*>(made->data()),
                                                   static_cast<qsizetype>(made->size())));
            }
        }
        return QMimeData::retrieveData(mimeType, type);
    }
};

// The data this program put on the clipboard, or a fresh one to add to.
PromisingMimeData& ownData() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (auto* own = const_cast<PromisingMimeData*>(dynamic_cast<const PromisingMimeData*>(clipboard->mimeData()))) {
        return *own;
    }
    auto* fresh = new PromisingMimeData;
    clipboard->setMimeData(fresh);
    return *fresh;
}

} // namespace

void ClipboardPasteboard::clearContents() { QGuiApplication::clipboard()->setMimeData(new PromisingMimeData); }

void ClipboardPasteboard::setData(std::string_view type, Data data) {
    PromisingMimeData& mime = ownData();
    const std::string key(type);
    mime.providers.erase(key);
    mime.add(key);
    mime.setData(QString::fromStdString(key),
                 QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
}

void ClipboardPasteboard::setDataProvider(std::string_view type, DataProvider provider) {
    PromisingMimeData& mime = ownData();
    const std::string key(type);
    mime.add(key);
    mime.providers[key] = std::move(provider);
}

std::vector<std::string> ClipboardPasteboard::types() const {
    std::vector<std::string> out;
    if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData()) {
        for (const QString& format : mime->formats()) {
            out.push_back(format.toStdString());
        }
    }
    return out;
}

std::optional<fnd::Pasteboard::Data> ClipboardPasteboard::data(std::string_view type) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QString format = QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
    if (!mime || !mime->hasFormat(format)) {
        return std::nullopt;
    }
    const QByteArray bytes = mime->data(format);
    if (bytes.isEmpty() && dynamic_cast<const PromisingMimeData*>(mime)) {
        // A promise whose provider gave nothing.
        return std::nullopt;
    }
    return Data(bytes.begin(), bytes.end());
}

} // namespace corvalo
