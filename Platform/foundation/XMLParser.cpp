/*
 * Drives a delegate from Qt's pull parser, in document order and on the calling thread.
 */
#include "Platform/foundation/XMLParser.hpp"

#include <QByteArray>
#include <QXmlStreamReader>

namespace fnd {

bool parseXML(std::span<const std::uint8_t> bytes, XMLParserDelegate& delegate) {
    // fromRawData does not copy, so the bytes must stay valid until parsing ends.
    QXmlStreamReader xml(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            delegate.didStartElement(xml.name().toUtf8().toStdString());
            break;
        case QXmlStreamReader::Characters:
            delegate.foundCharacters(xml.text().toUtf8().toStdString());
            break;
        case QXmlStreamReader::EndElement:
            delegate.didEndElement(xml.name().toUtf8().toStdString());
            break;
        default:
            break;
        }
    }
    // An error also ends the loop, so the delegate may already have received the elements before
    // it when this returns false.
    return !xml.hasError();
}

} // namespace fnd
