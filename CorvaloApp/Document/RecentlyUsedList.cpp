/*
 * Records a file in the shared bookmark list by copying the whole XML from a reader to a writer,
 * token by token, and changing just the one entry on the way. addToRecentlyUsedList loads the
 * bytes or starts from an empty list, updatedList builds the new text in memory, and the result is
 * written only if the entire input parsed. An empty result is the sign of refusal, so a list that
 * cannot be understood stays as it was. The functions share no mutable state; two overlapping
 * calls on one list would each start from the same old text, and the later write would drop the
 * earlier entry.
 */
#include "CorvaloApp/Document/RecentlyUsedList.hpp"

#include "CorvaloApp/Document/FileTypes.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/UserFolders.hpp"
#include "Platform/imageio/ContentType.hpp"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <span>

namespace corvalo {

namespace {

// (Plain text, not QString objects: the writes run on a worker that may outlive static data.)
constexpr QLatin1String bookmarkNamespace("http://www.freedesktop.org/standards/desktop-bookmarks");
constexpr QLatin1String mimeNamespace("http://www.freedesktop.org/standards/shared-mime-info");
// The native document's type in the desktop's MIME database (the package the build installs).
constexpr const char* nativeDocumentMIMEType = "application/x-corvalo-document";

// An empty list, as the desktop's own writers begin one.
constexpr const char* emptyList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<xbel version=\"1.0\"\n"
                                  "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                                  "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
                                  ">\n</xbel>\n";

// The list's time form: UTC with microseconds.
QString listTime(const QDateTime& time) {
    // The format gives milliseconds and the literal 000 fills up to microseconds: 12:30:05.042
    // becomes 12:30:05.042000Z. The conversion to UTC has to come first for the Z to be true.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'000Z'"));
}

bool isSameFile(QStringView href, const QString& path) {
    const QUrl url(href.toString());
    return url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == path;
}

// The attributes must directly follow the empty element, which the writer closes by itself at the
// next token. No end element belongs to it.
void writeApplicationRecord(QXmlStreamWriter& out, const RecentlyUsedApplication& application, const QString& time,
                            qint64 count) {
    out.writeEmptyElement(bookmarkNamespace, QStringLiteral("application"));
    out.writeAttribute(QStringLiteral("name"), application.name);
    out.writeAttribute(QStringLiteral("exec"), application.exec);
    out.writeAttribute(QStringLiteral("modified"), time);
    out.writeAttribute(QStringLiteral("count"), QString::number(count));
}

// The entry of a file not in the list yet.
void writeNewBookmark(QXmlStreamWriter& out, const QString& uri, const QString& mimeType,
                      const RecentlyUsedApplication& application, const QString& time) {
    // The writer does not format by itself, so indentation and line end are written by hand.
    out.writeCharacters(QStringLiteral("  "));
    out.writeStartElement(QStringLiteral("bookmark"));
    // The writer escapes what a URI may hold that XML may not ('&' of a query, say).
    out.writeAttribute(QStringLiteral("href"), uri);
    out.writeAttribute(QStringLiteral("added"), time);
    out.writeAttribute(QStringLiteral("modified"), time);
    out.writeAttribute(QStringLiteral("visited"), time);
    out.writeStartElement(QStringLiteral("info"));
    out.writeStartElement(QStringLiteral("metadata"));
    out.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    out.writeEmptyElement(mimeNamespace, QStringLiteral("mime-type"));
    out.writeAttribute(QStringLiteral("type"), mimeType);
    out.writeStartElement(bookmarkNamespace, QStringLiteral("applications"));
    writeApplicationRecord(out, application, time, 1);
    // Four ends for applications, metadata, info and bookmark; the mime-type and application
    // elements are empty ones and need none.
    out.writeEndElement();
    out.writeEndElement();
    out.writeEndElement();
    out.writeEndElement();
    out.writeCharacters(QStringLiteral("\n"));
}

// The list with the file's entry added or refreshed; empty when the list does not read as a
// bookmark file.
QByteArray updatedList(const QByteArray& list, const QString& path, const QString& mimeType,
                       const RecentlyUsedApplication& application, const QDateTime& now) {
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    const QString time = listTime(now);
    QXmlStreamReader in(list);
    QByteArray updated;
    QXmlStreamWriter out(&updated);
    // Depth of the element being read: 1 is the root, 2 a bookmark. It goes up before a start
    // element is examined and down after an end element is, so both see the same number for the
    // same element.
    int depth = 0;
    bool sawRoot = false;
    bool found = false;
    // Where the copy stands in the file's own entry.
    bool inEntry = false;
    bool inApplications = false;
    bool recorded = false;
    while (!in.atEnd()) {
        const auto token = in.readNext();
        // Malformed input ends the copy here, and the check after the loop discards what was
        // written so far.
        if (token == QXmlStreamReader::Invalid) {
            break;
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                if (in.name() != QLatin1String("xbel") || !in.namespaceUri().isEmpty()) {
                    return {};
                }
                sawRoot = true;
            } else if (depth == 2 && !found && in.name() == QLatin1String("bookmark") &&
                       isSameFile(in.attributes().value(QLatin1String("href")), path)) {
                // Only the first matching entry is refreshed; a later duplicate is copied through
                // unchanged.
                found = true;
                inEntry = true;
                out.writeStartElement(QStringLiteral("bookmark"));
                // This start tag is written by hand, so namespaces declared on the entry itself
                // must be carried over for the prefixes used inside it.
                for (const QXmlStreamNamespaceDeclaration& declaration : in.namespaceDeclarations()) {
                    out.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
                }
                for (const QXmlStreamAttribute& attribute : in.attributes()) {
                    const auto name = attribute.qualifiedName();
                    // The two times are left out here and written anew below, as an attribute may
                    // appear only once in a tag. Others, such as href and added, keep their
                    // values.
                    if (name != QLatin1String("modified") && name != QLatin1String("visited")) {
                        out.writeAttribute(attribute);
                    }
                }
                out.writeAttribute(QStringLiteral("modified"), time);
                out.writeAttribute(QStringLiteral("visited"), time);
                // The tag is already written; falling through to the copy at the loop's end would
                // write it twice.
                continue;
            } else if (inEntry && in.namespaceUri() == bookmarkNamespace &&
                       in.name() == QLatin1String("applications")) {
                // Matched by namespace URI, so a list that binds another prefix to it is
                // recognised too.
                inApplications = true;
            } else if (inApplications && !recorded && in.namespaceUri() == bookmarkNamespace &&
                       in.name() == QLatin1String("application") &&
                       in.attributes().value(QLatin1String("name")) == application.name) {
                bool counted = false;
                const qint64 count = in.attributes().value(QLatin1String("count")).toLongLong(&counted);
                // A count of 3 becomes 4; one that is missing, unreadable, zero or negative starts
                // again at 1.
                writeApplicationRecord(out, application, time, counted && count > 0 ? count + 1 : 1);
                recorded = true;
                // Consumes the old record up to its end tag. The loop never sees that tag, so
                // depth is taken back here; otherwise the entry's own end would not be met at
                // depth 2.
                in.skipCurrentElement();
                --depth;
                continue;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (inApplications && depth >= 3 && in.namespaceUri() == bookmarkNamespace &&
                in.name() == QLatin1String("applications")) {
                // No record of this application was met, so one is added as the last in the list,
                // before the end tag is copied.
                if (!recorded) {
                    writeApplicationRecord(out, application, time, 1);
                    recorded = true;
                }
                inApplications = false;
            } else if (inEntry && depth == 2) {
                // An entry without an applications list gets one of its own.
                if (!recorded) {
                    out.writeStartElement(QStringLiteral("info"));
                    out.writeStartElement(QStringLiteral("metadata"));
                    out.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
                    out.writeStartElement(bookmarkNamespace, QStringLiteral("applications"));
                    writeApplicationRecord(out, application, time, 1);
                    out.writeEndElement();
                    out.writeEndElement();
                    out.writeEndElement();
                    recorded = true;
                }
                inEntry = false;
            } else if (depth == 1 && !found) {
                // The root is closing without a match: the new entry becomes its last child, ahead
                // of the end tag copied below.
                writeNewBookmark(out, uri, mimeType, application, time);
                found = true;
            }
            --depth;
        }
        // Copies every token the branches did not replace, including white space and comments, and
        // the end tags that follow inserted elements.
        out.writeCurrentToken(in);
    }
    // All three must hold before the text counts as a complete list; a partial copy would lose
    // other programs' entries.
    if (in.hasError() || !sawRoot || depth != 0) {
        return {};
    }
    return updated;
}

} // namespace

std::filesystem::path recentlyUsedListPath() { return fnd::userDataFolder() / "recently-used.xbel"; }

QString recentlyUsedMIMEType(const std::filesystem::path& file) {
    // Only the last path component is passed on, so the type follows the name and not the content.
    const std::string type = FileTypes::typeForFileName(file.filename().string());
    if (type == nativeTypeIdentifier) {
        return QString::fromLatin1(nativeDocumentMIMEType);
    }
    if (const auto* contentType = imageio::contentType(type);
        contentType && !contentType->preferredMIMEType().empty()) {
        const auto mime = contentType->preferredMIMEType();
        return QString::fromUtf8(mime.data(), static_cast<qsizetype>(mime.size()));
    }
    return QStringLiteral("application/octet-stream");
}

bool addToRecentlyUsedList(const std::filesystem::path& list, const std::filesystem::path& file,
                           const QString& mimeType, const RecentlyUsedApplication& application, const QDateTime& now) {
    std::error_code ec;
    // Looks at the link itself and not its target, so a link is refused even if it leads to a
    // regular file. A status that cannot be had is not "regular" either and ends in false.
    const auto status = std::filesystem::symlink_status(list, ec);
    QByteArray bytes;
    if (status.type() == std::filesystem::file_type::not_found) {
        bytes = emptyList;
    } else if (status.type() != std::filesystem::file_type::regular) {
        return false;
    } else {
        QFile existing(QString::fromStdString(list.string()));
        if (!existing.open(QIODevice::ReadOnly) || existing.size() > maximumRecentlyUsedListBytes) {
            return false;
        }
        // Asks for one byte above the limit, so a file that grew after the size check is still
        // noticed.
        bytes = existing.read(maximumRecentlyUsedListBytes + 1);
        if (bytes.size() > maximumRecentlyUsedListBytes) {
            return false;
        }
        // A blank file has no root element and would be refused by the parser, so it is treated
        // like a missing one.
        if (bytes.trimmed().isEmpty()) {
            bytes = emptyList;
        }
    }
    // Cleaned here because isSameFile cleans only the list's side of the comparison.
    const QString path = QDir::cleanPath(QString::fromStdString(file.string()));
    const QByteArray updated = updatedList(bytes, path, mimeType, application, now);
    if (updated.isEmpty()) {
        return false;
    }
    try {
        // With the error code this does not throw when a folder cannot be made; the outcome rests
        // on the write that follows.
        std::filesystem::create_directories(list.parent_path(), ec);
        fnd::writeFileAtomically(list, std::span(reinterpret_cast<const std::uint8_t*>(updated.constData()),
                                                 static_cast<std::size_t>(updated.size())));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace corvalo
