// An event-driven XML reader: the document's element starts, character data and element
// ends, in order, to a delegate. Attributes, comments and processing instructions are not
// reported; entity references arrive resolved inside the character data, which may come
// in more than one piece. Any thread; one parse per delegate at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fnd {

class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    virtual void didStartElement(std::string_view name) = 0;
    // UTF-8.
    virtual void foundCharacters(std::string_view text) = 0;
    virtual void didEndElement(std::string_view name) = 0;
};

// False when the bytes are not a well-formed document (after the events up to the fault).
[[nodiscard]] bool parseXML(std::span<const std::uint8_t> bytes, XMLParserDelegate& delegate);

} // namespace fnd
