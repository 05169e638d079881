/*
 * Converts image metadata between a tree of MetadataTag values and the flat key/value data that
 * Exiv2 reads and writes, so XMP packets, Exif blocks and IPTC blocks share one model. Input is
 * decoded by Exiv2 and folded into a tree by treeFromXmpData; output runs back through
 * xmpDataFromTree and then an Exiv2 encoder. The namespace registry in Exiv2 is global, so this
 * work runs under one non-recursive engine mutex, and helpers named "locked" expect the caller to
 * hold it. Metadata objects share an immutable-looking tag vector and copy or replace it on
 * change. Path functions and the image property mapping are two ways to address tags in that tree.
 */
#include "Platform/imageio/Metadata.hpp"

#include "Platform/imageio/MetadataEngine_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <sstream>

namespace imageio {

namespace detail {

// The static local is built on first use, so the mutex is ready even when static initialisers
// elsewhere need it. It is a plain std::mutex: a thread that holds it must not call a function
// that takes MetadataEngineLock, or it deadlocks on itself.
std::mutex& metadataEngineMutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {
// Kept apart from the engine mutex because the toolkit takes this one from inside calls made while
// the engine mutex is already held. Sharing a single std::mutex would make a thread lock it twice.
std::mutex& toolkitMutex() {
    static std::mutex mutex;
    return mutex;
}
// Callback handed to the XMP toolkit; data is the pointer passed to XmpParser::initialize, which
// here is the address of toolkitMutex. The static lifetime of that mutex keeps the pointer valid
// for as long as the toolkit may call back.
void toolkitLock(void* data, bool lock) {
    auto* m = static_cast<std::mutex*>(data);
    if (lock) {
        m->lock();
    } else {
        m->unlock();
    }
}
} // namespace

// The comma operator finishes initialisation first and then yields the mutex to lock. Taking this
// lock is therefore enough to use the engine; callers need no separate initialise call.
MetadataEngineLock::MetadataEngineLock() : m_lock((initializeMetadataEngine(), metadataEngineMutex())) {}

} // namespace detail

// Repeated and concurrent calls are fine: call_once runs the body once and makes other threads
// wait until it is done. If the body throws, the next call tries again.
void initializeMetadataEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The log level is global to Exiv2, so this silences its messages for the whole process,
        // not just for this code.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(detail::toolkitLock, &detail::toolkitMutex());
    });
}

namespace {

struct KnownNamespace {
    // Both views point at string literals or namespace constants, so the rows own nothing.
    std::string_view ns;
    std::string_view prefix;
};

// Looked up before Exiv2's registry in both directions, which lets the public lookups answer for
// these rows without taking the engine lock. Searches stop at the first match, so a namespace or
// prefix should appear once.
constexpr KnownNamespace kKnownNamespaces[] = {
    {kXMPNamespaceTIFF, "tiff"},
    {kXMPNamespaceExif, "exif"},
    {kXMPNamespaceExifAux, "aux"},
    {kXMPNamespaceExifEX, "exifEX"},
    {kXMPNamespaceXMPBasic, "xmp"},
    {kXMPNamespaceDublinCore, "dc"},
    {kXMPNamespacePhotoshop, "photoshop"},
    {kXMPNamespaceIPTCCore, "Iptc4xmpCore"},
    {kXMPNamespaceIPTCExtension, "Iptc4xmpExt"},
    {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
    {"http://ns.adobe.com/xap/1.0/rights/", "xmpRights"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "stEvt"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "stRef"},
    {"http://ns.adobe.com/camera-raw-settings/1.0/", "crs"},
    {"http://ns.adobe.com/pdf/1.3/", "pdf"},
    {"http://ns.useplus.org/ldf/xmp/1.0/", "plus"},
    {"http://ns.adobe.com/xmp/1.0/DynamicMedia/", "xmpDM"},
};

// Callers hold the engine lock.
std::string exivPrefixForNamespace(const std::string& ns, const std::string& preferred) {
    // Returns the prefix Exiv2 itself uses for the namespace, which may differ from the preferred
    // one. An empty result means no usable prefix, and xmpDataFromTree treats that as failure.
    if (ns.empty()) {
        return {};
    }
    std::string prefix = Exiv2::XmpProperties::prefix(ns);
    // Registration happens just for a namespace Exiv2 does not know yet, so an existing binding is
    // left alone. A refused registration is swallowed here; the second lookup then comes back
    // empty and reports it.
    if (prefix.empty() && !preferred.empty()) {
        try {
            Exiv2::XmpProperties::registerNs(ns, preferred);
        } catch (const std::exception&) {
        }
        prefix = Exiv2::XmpProperties::prefix(ns);
    }
    return prefix;
}

// Requires the engine lock, since it may read Exiv2's registry. XmpProperties::ns throws for an
// unknown prefix, and that is turned into an empty string so callers can test for it.
std::string lockedNamespaceForPrefix(std::string_view prefix) {
    for (const auto& k : kKnownNamespaces) {
        if (k.prefix == prefix) {
            return std::string(k.ns);
        }
    }
    try {
        return Exiv2::XmpProperties::ns(std::string(prefix));
    } catch (const std::exception&) {
        return {};
    }
}

// Requires the engine lock. The table wins over Exiv2's registry, so the answer for a listed
// namespace does not depend on what has been registered at run time.
std::string lockedPreferredPrefix(std::string_view ns) {
    if (ns.empty()) {
        return {};
    }
    for (const auto& k : kKnownNamespaces) {
        if (k.ns == ns) {
            return std::string(k.prefix);
        }
    }
    return Exiv2::XmpProperties::prefix(std::string(ns));
}

// --- exiv2 flat data to tree ---------------------------------------------------------

struct PathStep {
    // One step below a top-level property: either an array position, using index, or a structure
    // field, using prefix and name.
    bool isIndex = false;
    std::size_t index = 0; // from 1
    std::string prefix;
    std::string name;
};

// Parses exiv2's tag path "Name[1]/pfx:Field[2]/pfx:Sub" after the top-level name.
std::optional<std::vector<PathStep>> parseExivPath(std::string_view path, std::string& topName) {
    // For "History[2]/stEvt:action" the top name is "History" and the steps are index 2, then
    // field stEvt:action. With no bracket or slash, end is npos, the whole text is the name and
    // the step list is empty. An empty list thus means a top-level value, while nullopt means a
    // path that cannot be represented.
    std::size_t end = path.find_first_of("[/");
    topName = std::string(path.substr(0, end));
    std::vector<PathStep> steps;
    std::size_t i = end;
    while (i != std::string_view::npos && i < path.size()) {
        // Bounds the depth of the tree that hostile or broken nesting could build; such a path is
        // rejected as a whole.
        if (steps.size() > 64) {
            return std::nullopt;
        }
        if (path[i] == '[') {
            const auto close = path.find(']', i);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            PathStep s;
            s.isIndex = true;
            auto digits = path.substr(i + 1, close - i - 1);
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), s.index);
            // Checking r.ptr rejects digits with trailing text such as "1x", and r.ec rejects
            // empty or overflowing ones. Indices start at 1, so 0 is invalid, and stepInto may
            // subtract 1 without wrapping.
            if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || s.index == 0 || s.index > 100000) {
                return std::nullopt;
            }
            steps.push_back(s);
            i = close + 1;
        } else if (path[i] == '/') {
            const auto next = path.find_first_of("[/", i + 1);
            auto field = path.substr(i + 1, next == std::string_view::npos ? std::string_view::npos : next - i - 1);
            const auto colon = field.find(':');
            // A question mark marks a qualifier, such as a language attached to an item. The tree
            // has no node for it, so the path is refused and treeFromXmpData skips the datum.
            if (colon == std::string_view::npos || field.find('?') != std::string_view::npos) {
                return std::nullopt;
            }
            PathStep s;
            s.prefix = std::string(field.substr(0, colon));
            s.name = std::string(field.substr(colon + 1));
            steps.push_back(s);
            // When no further delimiter exists this sets i to npos, which ends the loop.
            i = next;
        } else {
            return std::nullopt;
        }
    }
    return steps;
}

// Translates the array marker on an Exiv2 text value. The default covers xaNone, which
// fillFromDatum filters out before calling.
MetadataType arrayTypeOf(Exiv2::XmpValue::XmpArrayType t) {
    switch (t) {
    case Exiv2::XmpValue::xaBag:
        return MetadataType::arrayUnordered;
    case Exiv2::XmpValue::xaSeq:
        return MetadataType::arrayOrdered;
    case Exiv2::XmpValue::xaAlt:
        return MetadataType::alternateArray;
    default:
        return MetadataType::string;
    }
}

// Exiv2 delivers values in two shapes. Language alternatives and arrays of plain text come as one
// datum holding all their items, so the children are rebuilt here. Structures and arrays with
// nested content come as an empty marker that sets just the type; their members follow as separate
// datums and are attached by stepInto.
void fillFromDatum(MetadataTag& tag, const Exiv2::Xmpdatum& datum) {
    const Exiv2::Value& value = datum.value();
    switch (value.typeId()) {
    case Exiv2::langAlt: {
        tag.type = MetadataType::alternateText;
        tag.children.clear();
        const auto& alt = dynamic_cast<const Exiv2::LangAltValue&>(value);
        // value_ is a map keyed by language, so the children come out in the map's order and each
        // language appears once.
        for (const auto& [lang, text] : alt.value_) {
            MetadataTag e;
            e.type = MetadataType::string;
            e.language = lang;
            e.text = text;
            tag.children.push_back(std::move(e));
        }
        return;
    }
    case Exiv2::xmpBag:
    case Exiv2::xmpSeq:
    case Exiv2::xmpAlt: {
        tag.type = value.typeId() == Exiv2::xmpBag   ? MetadataType::arrayUnordered
                   : value.typeId() == Exiv2::xmpSeq ? MetadataType::arrayOrdered
                                                     : MetadataType::alternateArray;
        // A repeated datum for the same property replaces the earlier items instead of adding to
        // them.
        tag.children.clear();
        for (long n = 0; n < value.count(); ++n) {
            MetadataTag e;
            e.type = MetadataType::string;
            e.text = value.toString(n);
            tag.children.push_back(std::move(e));
        }
        return;
    }
    default:
        break;
    }
    const auto* xv = dynamic_cast<const Exiv2::XmpValue*>(&value);
    // Neither branch for containers touches text or children, because a marker carries no content
    // of its own. Plain text is what remains once both tests have failed.
    if (xv && xv->xmpStruct() == Exiv2::XmpValue::xsStruct) {
        tag.type = MetadataType::structure;
    } else if (xv && xv->xmpArrayType() != Exiv2::XmpValue::xaNone) {
        tag.type = arrayTypeOf(xv->xmpArrayType());
    } else {
        tag.type = MetadataType::string;
        tag.text = value.toString();
    }
}

// Finds or appends the child a path step names.
MetadataTag* stepInto(MetadataTag& parent, const PathStep& step) {
    // An index may name an existing item or the one just past the end, which is appended. With 2
    // children, index 3 creates the third and index 4 returns null, so arrays never get gaps. The
    // new item has no type until fillFromDatum sets it.
    if (step.isIndex) {
        if (!parent.isArray()) {
            return nullptr;
        }
        if (step.index > parent.children.size() + 1) {
            return nullptr;
        }
        if (step.index == parent.children.size() + 1) {
            parent.children.emplace_back();
        }
        return &parent.children[step.index - 1];
    }
    // The structure's own marker datum must have been processed before its fields; otherwise the
    // type is not yet structure and the field is refused.
    if (parent.type != MetadataType::structure) {
        return nullptr;
    }
    for (auto& c : parent.children) {
        if (c.prefix == step.prefix && c.name == step.name) {
            return &c;
        }
    }
    MetadataTag c;
    c.prefix = step.prefix;
    c.name = step.name;
    // Uses the variant that assumes the lock, because treeFromXmpData runs with the engine lock
    // held and the public lookup would try to take it again.
    c.xmlNamespace = lockedNamespaceForPrefix(step.prefix);
    parent.children.push_back(std::move(c));
    // The pointer stays valid until parent.children grows again. The caller goes straight down
    // from here and keeps no pointer to a sibling.
    return &parent.children.back();
}

// Rebuilds the tree in one pass, relying on containers coming before their members in the data.
// The caller must hold the engine lock. Datums that cannot be placed are skipped one by one, so
// one odd property does not lose the others.
std::vector<MetadataTag> treeFromXmpData(const Exiv2::XmpData& data) {
    std::vector<MetadataTag> tags;
    for (const auto& datum : data) {
        std::string top;
        const auto steps = parseExivPath(datum.tagName(), top);
        if (!steps || top.empty()) {
            continue;
        }
        std::string ns;
        try {
            // groupName is the prefix part of the key. ns throws when that prefix is unregistered,
            // and the datum is then dropped since its tag could not be identified.
            ns = Exiv2::XmpProperties::ns(datum.groupName());
        } catch (const std::exception&) {
            continue;
        }
        // Identity is namespace plus name; the prefix takes no part. Members such as
        // "History[1]/stEvt:action" find the tag their container created earlier.
        auto it = std::find_if(tags.begin(), tags.end(),
                               [&](const MetadataTag& t) { return t.xmlNamespace == ns && t.name == top; });
        if (it == tags.end()) {
            if (!steps->empty()) {
                continue; // a nested value without its container
            }
            MetadataTag t;
            t.xmlNamespace = ns;
            t.prefix = lockedPreferredPrefix(ns);
            t.name = top;
            tags.push_back(std::move(t));
            // push_back may have reallocated the vector, so the iterator has to be taken again.
            it = std::prev(tags.end());
        }
        MetadataTag* node = &*it;
        for (const auto& s : *steps) {
            node = stepInto(*node, s);
            if (!node) {
                break;
            }
        }
        if (node) {
            fillFromDatum(*node, datum);
        }
    }
    return tags;
}

// --- tree to exiv2 flat data -----------------------------------------------------------

Exiv2::TypeId exivArrayType(MetadataType t) {
    // Type for arrays of plain text, which are written as one XmpArrayValue. Unordered is the
    // fallback; addTag calls this for the three array types alone.
    switch (t) {
    case MetadataType::arrayOrdered:
        return Exiv2::xmpSeq;
    case MetadataType::alternateArray:
        return Exiv2::xmpAlt;
    default:
        return Exiv2::xmpBag;
    }
}

// The same choice in Exiv2's other enumeration, needed when an array is written as a marker on an
// XmpTextValue and its items follow separately.
Exiv2::XmpValue::XmpArrayType exivArrayKind(MetadataType t) {
    switch (t) {
    case MetadataType::arrayOrdered:
        return Exiv2::XmpValue::xaSeq;
    case MetadataType::alternateArray:
        return Exiv2::XmpValue::xaAlt;
    default:
        return Exiv2::XmpValue::xaBag;
    }
}

// Writes one tag and, recursively, its children. keyBase is a complete Exiv2 key such as
// "Xmp.xmpMM.History", whose prefix must already be registered or building the XmpKey throws. A
// container's marker is added before its members, the same order treeFromXmpData depends on when
// reading.
void addTag(Exiv2::XmpData& data, const std::string& keyBase, const MetadataTag& tag, int depth) {
    // The exception is caught in xmpDataFromTree, so a tree nested deeper than this fails to
    // convert as a whole instead of being cut short.
    if (depth > 32) {
        throw std::runtime_error("metadata nested too deeply");
    }
    Exiv2::XmpKey key(keyBase);
    switch (tag.type) {
    case MetadataType::alternateText: {
        Exiv2::LangAltValue v;
        for (const auto& e : tag.children) {
            // Assignment into the map means a later entry replaces an earlier one with the same
            // language. Two entries without a language both become "x-default", and the second one
            // stays.
            v.value_[e.language.empty() ? std::string("x-default") : e.language] = e.text;
        }
        data.add(key, &v);
        return;
    }
    case MetadataType::arrayUnordered:
    case MetadataType::arrayOrdered:
    case MetadataType::alternateArray: {
        // all_of is true for an empty range, hence the separate emptiness test. An empty array
        // goes down the marker path and is kept as an array with no items.
        const bool simple =
            !tag.children.empty() && std::all_of(tag.children.begin(), tag.children.end(), [](const MetadataTag& c) {
                return c.type == MetadataType::string || c.type == MetadataType::defaultType;
            });
        if (simple) {
            Exiv2::XmpArrayValue v(exivArrayType(tag.type));
            for (const auto& e : tag.children) {
                // read appends one item per call on an XmpArrayValue; it does not replace what was
                // read before.
                v.read(e.text);
            }
            data.add(key, &v);
            return;
        }
        Exiv2::XmpTextValue v;
        v.setXmpArrayType(exivArrayKind(tag.type));
        data.add(key, &v);
        for (std::size_t i = 0; i < tag.children.size(); ++i) {
            // Positions in the key start at 1, so child 0 of "Xmp.xmpMM.History" is written under
            // "Xmp.xmpMM.History[1]".
            addTag(data, keyBase + "[" + std::to_string(i + 1) + "]", tag.children[i], depth + 1);
        }
        return;
    }
    case MetadataType::structure: {
        Exiv2::XmpTextValue v;
        v.setXmpStruct();
        data.add(key, &v);
        for (const auto& f : tag.children) {
            std::string prefix = f.prefix.empty() ? lockedPreferredPrefix(f.xmlNamespace) : f.prefix;
            // A field without a prefix or name has no key to be stored under. It is left out and
            // the rest of the structure is still written.
            if (prefix.empty() || f.name.empty()) {
                continue;
            }
            if (!f.xmlNamespace.empty()) {
                // Called for its side effect: the namespace has to be known to Exiv2 before a path
                // containing its prefix is serialised.
                exivPrefixForNamespace(f.xmlNamespace, prefix);
            }
            addTag(data, keyBase + "/" + prefix + ":" + f.name, f, depth + 1);
        }
        return;
    }
    default: {
        Exiv2::XmpTextValue v(tag.text);
        data.add(key, &v);
        return;
    }
    }
}

// Callers hold the engine lock.
bool xmpDataFromTree(const std::vector<MetadataTag>& tags, Exiv2::XmpData& data) {
    // All or nothing: a tag that cannot be named or encoded makes the result false. By then data
    // may hold the tags added before it, so callers discard it on failure.
    try {
        for (const auto& t : tags) {
            std::string ns = t.xmlNamespace.empty() ? lockedNamespaceForPrefix(t.prefix) : t.xmlNamespace;
            if (ns.empty() || t.name.empty()) {
                return false;
            }
            // The key is built with the prefix Exiv2 has registered, not necessarily the tag's
            // own. A tag written foo:Name whose namespace is registered as bar becomes
            // "Xmp.bar.Name".
            const std::string exivPrefix =
                exivPrefixForNamespace(ns, t.prefix.empty() ? lockedPreferredPrefix(ns) : t.prefix);
            if (exivPrefix.empty()) {
                return false;
            }
            addTag(data, "Xmp." + exivPrefix + "." + t.name, t, 0);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A complete packet with an RDF element and no properties. xmpPacket returns it for an empty tag
// list without going through the engine.
constexpr std::string_view kEmptyPacket = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                                          " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>\n"
                                          "</x:xmpmeta>\n"
                                          "<?xpacket end=\"w\"?>";

// The toolkit pads packets for in-place editing; we write whole files, so drop it.
std::string stripPadding(std::string packet) {
    // Searches from the back, so a matching text earlier in the packet is not taken for the
    // trailer.
    const auto end = packet.rfind("<?xpacket end=");
    if (end == std::string::npos) {
        return packet;
    }
    auto start = packet.find_last_not_of(" \n\r\t", end == 0 ? 0 : end - 1);
    if (start == std::string::npos) {
        return packet;
    }
    // Removes the whitespace between the last content character and the trailer, then puts back
    // one newline. With the last ">" at 99 and the trailer at 2100, it erases 2100 - 99 - 1 = 2000
    // characters starting at 100.
    packet.erase(start + 1, end - start - 1);
    packet.insert(start + 1, "\n");
    return packet;
}

// --- paths ------------------------------------------------------------------------------

struct UserStep {
    // Same shape as PathStep, but filled from the path syntax callers use, where a dot separates
    // fields instead of a slash.
    bool isIndex = false;
    std::size_t index = 0;
    std::string prefix;
    std::string name;
};

// For "xmpMM:History[2].stEvt:action" the steps are field xmpMM:History, index 2, field
// stEvt:action. Every field needs both a prefix and a name. Nullopt covers an empty path as well
// as a malformed one; whether the path exists in a tree is decided later by locate.
std::optional<std::vector<UserStep>> parseUserPath(std::string_view path) {
    std::vector<UserStep> steps;
    std::size_t i = 0;
    // Set until the first field is read. A path cannot begin with an index: "[1]" is parsed as a
    // field, comes out empty and is rejected for having no colon.
    bool first = true;
    while (i < path.size()) {
        if (steps.size() > 64) {
            return std::nullopt;
        }
        if (!first && path[i] == '[') {
            const auto close = path.find(']', i);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            UserStep s;
            s.isIndex = true;
            auto digits = path.substr(i + 1, close - i - 1);
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), s.index);
            // No upper limit is set beyond what size_t holds, because locate compares the index
            // with the real array size before using it.
            if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || s.index == 0) {
                return std::nullopt;
            }
            steps.push_back(s);
            i = close + 1;
            continue;
        }
        if (!first) {
            if (path[i] != '.') {
                return std::nullopt;
            }
            ++i;
        }
        const auto next = path.find_first_of("[.", i);
        auto field = path.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
        const auto colon = field.find(':');
        // Rejects "title", ":title" and "dc:". It also catches a trailing dot, as in "dc:title.",
        // since the field after it is empty. The first colon splits, so further colons stay in the
        // name.
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == field.size()) {
            return std::nullopt;
        }
        UserStep s;
        s.prefix = std::string(field.substr(0, colon));
        s.name = std::string(field.substr(colon + 1));
        steps.push_back(s);
        i = next == std::string_view::npos ? path.size() : next;
        first = false;
    }
    if (steps.empty()) {
        return std::nullopt;
    }
    return steps;
}

// Lets a caller use another prefix than the document does, as long as both stand for the same
// namespace. The fallback calls namespaceForPrefix, which may take the engine lock, so neither
// this nor locate may run while that lock is held.
bool matches(const MetadataTag& t, const UserStep& s) {
    if (t.name != s.name) {
        return false;
    }
    if (t.prefix == s.prefix) {
        return true;
    }
    const std::string ns = namespaceForPrefix(s.prefix);
    return !ns.empty() && ns == t.xmlNamespace;
}

// Walks the path; returns the container of the last step and the position in it.
struct Location {
    // Points into the tree that was searched, so a Location is usable until that tree is modified.
    // Null means the path cannot be followed at all; non-null with found false means the item is
    // absent but could be appended.
    std::vector<MetadataTag>* container = nullptr;
    std::size_t position = 0; // == size when the last step names a missing field
    bool found = false;
};

// Takes no action on a missing item, leaving that to the caller. For "dc:subject[3]" in a tree
// with two subjects, the first step finds the array; index 3 equals size + 1 on the last step, so
// pos stays at 2 with found false, and setTagWithPath can append there.
Location locate(std::vector<MetadataTag>& top, const std::vector<UserStep>& steps) {
    std::vector<MetadataTag>* container = &top;
    MetadataTag* parent = nullptr;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const auto& s = steps[k];
        const bool last = k + 1 == steps.size();
        std::size_t pos = container->size();
        if (s.isIndex) {
            // An index makes sense just inside an array; the top-level list has no parent and is
            // addressed by field.
            if (!parent || !parent->isArray()) {
                return {};
            }
            if (s.index <= container->size()) {
                pos = s.index - 1;
            } else if (!(last && s.index == container->size() + 1)) {
                return {};
            }
        } else {
            // Fields live at the top level or inside a structure. Asking for a field of a plain
            // text or an array directly fails.
            if (parent && parent->type != MetadataType::structure) {
                return {};
            }
            for (std::size_t j = 0; j < container->size(); ++j) {
                if (matches((*container)[j], s)) {
                    pos = j;
                    break;
                }
            }
        }
        const bool found = pos < container->size();
        if (last) {
            return {container, pos, found};
        }
        // A missing step in the middle ends the search, so parents are not created on the way to a
        // deeper item.
        if (!found) {
            return {};
        }
        parent = &(*container)[pos];
        container = &parent->children;
    }
    return {};
}

// --- values of image properties --------------------------------------------------------

std::string realToText(double v) {
    // Infinity and NaN have no text form here; the empty result makes valueToText report that
    // there is no value.
    if (!std::isfinite(v)) {
        return {};
    }
    // Rational texts, as XMP keeps EXIF and TIFF rationals, when the value is exact in
    // ten-thousandths; plain decimals otherwise.
    const double scaled = v * 10000.0;
    // The bound stays below 2^53, up to which a double holds whole numbers exactly, and within
    // long long, so the cast loses nothing. 0.5 scales to 5000/10000, the divisor is 5000 and the
    // text is "1/2". 72 gives "72/1", and 0 gives "0/1" because gcd(0, 10000) is 10000.
    if (std::abs(scaled) < 9e15 && scaled == std::floor(scaled)) {
        long long n = static_cast<long long>(scaled);
        long long d = 10000;
        // gcd works on the magnitude and n keeps its sign: -1.5 is -15000/10000, reduced by 5000
        // to "-3/2".
        const long long g = std::gcd(n < 0 ? -n : n, d);
        if (g > 0) {
            n /= g;
            d /= g;
        }
        return std::to_string(n) + "/" + std::to_string(d);
    }
    std::ostringstream out;
    // Seventeen significant digits are enough to read the same double back.
    out.precision(17);
    out << v;
    return out.str();
}

// Converts single values; arrays and other kinds give nullopt, which setValueMatchingImageProperty
// treats as failure. An empty string is a valid value and is not confused with nullopt.
std::optional<std::string> valueToText(const PropertyValue& value) {
    if (const auto* s = value.get<std::string>()) {
        return *s;
    }
    if (const auto* i = value.get<std::int64_t>()) {
        return std::to_string(*i);
    }
    if (const auto* b = value.get<bool>()) {
        return *b ? "True" : "False";
    }
    if (const auto* d = value.get<double>()) {
        auto t = realToText(*d);
        if (t.empty()) {
            return std::nullopt;
        }
        return t;
    }
    return std::nullopt;
}

} // namespace

MetadataTag MetadataTag::makeString(std::string xmlNamespace, std::string prefix, std::string name, std::string text) {
    MetadataTag t;
    t.xmlNamespace = std::move(xmlNamespace);
    // The lookup uses t.xmlNamespace because the parameter has been moved from by now. It may take
    // the engine lock, so do not call this with the lock held.
    t.prefix = prefix.empty() ? preferredPrefixForNamespace(t.xmlNamespace) : std::move(prefix);
    t.name = std::move(name);
    t.type = MetadataType::string;
    t.text = std::move(text);
    return t;
}

// Gives one path step such as "dc:title", not the route from the root. Array items normally have
// neither prefix nor name and so have no path.
std::optional<std::string> MetadataTag::path() const {
    if (prefix.empty() || name.empty()) {
        return std::nullopt;
    }
    return prefix + ":" + name;
}

// Public counterpart of lockedPreferredPrefix for callers without the engine lock. The table is
// tried first to spare the lock for common namespaces; an unknown namespace yields an empty
// string.
std::string preferredPrefixForNamespace(std::string_view xmlNamespace) {
    if (xmlNamespace.empty()) {
        return {};
    }
    for (const auto& k : kKnownNamespaces) {
        if (k.ns == xmlNamespace) {
            return std::string(k.prefix);
        }
    }
    detail::MetadataEngineLock lock;
    return lockedPreferredPrefix(xmlNamespace);
}

// Counterpart of preferredPrefixForNamespace with the same locking rule: calling it with the
// engine lock held deadlocks for a prefix that is not in the table.
std::string namespaceForPrefix(std::string_view prefix) {
    if (prefix.empty()) {
        return {};
    }
    for (const auto& k : kKnownNamespaces) {
        if (k.prefix == prefix) {
            return std::string(k.ns);
        }
    }
    detail::MetadataEngineLock lock;
    return lockedNamespaceForPrefix(prefix);
}

// Starts with an empty vector instead of a null pointer, which is why the other methods
// dereference m_tags without a check.
Metadata::Metadata() : m_tags(std::make_shared<const std::vector<MetadataTag>>()) {}

const std::vector<MetadataTag>& Metadata::tags() const { return *m_tags; }

// Copy on write: if another Metadata shares the vector, this one gets its own copy before the
// edit, so the other does not change. Do not keep the reference across a copy of this object,
// since the copy would share the vector it refers to.
std::vector<MetadataTag>& Metadata::mutableTags() {
    if (m_tags.use_count() != 1) {
        m_tags = std::make_shared<const std::vector<MetadataTag>>(*m_tags);
    }
    return const_cast<std::vector<MetadataTag>&>(*m_tags);
}

std::optional<Metadata> Metadata::fromXMPData(std::span<const std::uint8_t> packet) {
    // Rejects empty input and anything above 2^30 bytes (1 GiB) before the packet is copied into a
    // string.
    if (packet.empty() || packet.size() > (std::size_t(1) << 30)) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(packet.data()), packet.size());
    // Packets end at their last closing tag; trailing NULs from fixed-size blocks are not XML.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    if (text.find("<") == std::string::npos) {
        return std::nullopt;
    }
    // Held through decoding and the tree conversion, as both use Exiv2's namespace registry.
    detail::MetadataEngineLock lock;
    Exiv2::XmpData data;
    try {
        if (Exiv2::XmpParser::decode(data, text) != 0) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A document with no rdf:RDF is no XMP packet, even when the toolkit accepts it.
    if (data.empty() && text.find("rdf:RDF") == std::string::npos && text.find("xmpmeta") == std::string::npos) {
        return std::nullopt;
    }
    Metadata m;
    m.m_tags = std::make_shared<const std::vector<MetadataTag>>(treeFromXmpData(data));
    return m;
}

// Merges up to three sources, with later ones taking precedence: Exif and then IPTC are converted
// into one XmpData, and the XMP packet finally overrides matching tags. A source that cannot be
// decoded is passed over, so the others still count.
std::optional<Metadata> Metadata::fromBlocks(std::span<const std::uint8_t> exif, std::span<const std::uint8_t> iptc,
                                             std::span<const std::uint8_t> xmp) {
    std::vector<MetadataTag> tags;
    {
        // The enclosing scope matters: it releases the engine lock before fromXMPData below, which
        // takes the same non-recursive mutex.
        detail::MetadataEngineLock lock;
        Exiv2::XmpData converted;
        if (!exif.empty()) {
            // The parser expects the TIFF header first, so the six-byte Exif marker is skipped if
            // present. Data with and without it are both accepted.
            if (exif.size() >= 6 && std::equal(exif.begin(), exif.begin() + 6, "Exif\0\0")) {
                exif = exif.subspan(6);
            }
            try {
                Exiv2::ExifData exifData;
                Exiv2::ExifParser::decode(exifData, exif.data(), static_cast<std::uint32_t>(exif.size()));
                Exiv2::copyExifToXmp(exifData, converted);
            } catch (const std::exception&) {
            }
        }
        if (!iptc.empty()) {
            // Has its own handler so that broken IPTC data does not throw away what the Exif block
            // already produced.
            try {
                Exiv2::IptcData iptcData;
                if (Exiv2::IptcParser::decode(iptcData, iptc.data(), static_cast<std::uint32_t>(iptc.size())) == 0) {
                    Exiv2::copyIptcToXmp(iptcData, converted);
                }
            } catch (const std::exception&) {
            }
        }
        try {
            tags = treeFromXmpData(converted);
        } catch (const std::exception&) {
            tags.clear();
        }
    }
    // Tracked apart from the tag count: an XMP packet that decodes but holds no properties still
    // gives a Metadata, whereas finding nothing at all gives nullopt.
    bool any = !tags.empty();
    if (!xmp.empty()) {
        if (auto packet = fromXMPData(xmp)) {
            any = true;
            for (const auto& t : packet->tags()) {
                // A match replaces the whole tag, not its items. Keywords in the XMP packet
                // therefore supersede those from IPTC instead of being joined with them.
                auto it = std::find_if(tags.begin(), tags.end(), [&](const MetadataTag& o) {
                    return o.xmlNamespace == t.xmlNamespace && o.name == t.name;
                });
                if (it != tags.end()) {
                    *it = t;
                } else {
                    tags.push_back(t);
                }
            }
        }
    }
    if (!any) {
        return std::nullopt;
    }
    Metadata m;
    m.m_tags = std::make_shared<const std::vector<MetadataTag>>(std::move(tags));
    return m;
}

// Nullopt means the tags could not be serialised. Having no tags is not a failure and gives the
// empty packet.
std::optional<std::string> Metadata::xmpPacket() const {
    if (m_tags->empty()) {
        return std::string(kEmptyPacket);
    }
    detail::MetadataEngineLock lock;
    Exiv2::XmpData data;
    if (!xmpDataFromTree(*m_tags, data)) {
        return std::nullopt;
    }
    std::string packet;
    try {
        if (Exiv2::XmpParser::encode(packet, data, Exiv2::XmpParser::useCompactFormat) != 0) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (packet.empty()) {
        return std::string(kEmptyPacket);
    }
    return stripPadding(std::move(packet));
}

// The same packet as raw bytes, without a terminating zero.
std::optional<ByteVector> Metadata::xmpData() const {
    auto p = xmpPacket();
    if (!p) {
        return std::nullopt;
    }
    return ByteVector(p->begin(), p->end());
}

namespace {
// What `encode` makes of the tags as XMP, under the engine lock; empty when there are no tags,
// the engine cannot take them, or it fails.
template <typename Encode>
ByteVector blockFromTags(const std::vector<MetadataTag>& tags, Encode encode) {
    if (tags.empty()) {
        return {};
    }
    detail::MetadataEngineLock lock;
    Exiv2::XmpData data;
    // An empty block stands for failure as well as for nothing to write, so callers cannot tell
    // the two apart from the result.
    if (!xmpDataFromTree(tags, data)) {
        return {};
    }
    try {
        return encode(data);
    } catch (const std::exception&) {
        return {};
    }
}
} // namespace

// Carries over just those tags for which Exiv2 has an Exif counterpart; the rest are absent from
// the block. The bytes begin with the TIFF header, without the "Exif" marker, a form fromBlocks
// accepts.
ByteVector Metadata::exifBlock() const {
    return blockFromTags(*m_tags, [](const Exiv2::XmpData& data) {
        Exiv2::ExifData exif;
        Exiv2::copyXmpToExif(data, exif);
        // Checked after conversion, since a non-empty tag list may contain nothing that maps to
        // Exif.
        if (exif.empty()) {
            return ByteVector{};
        }
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return ByteVector(blob.begin(), blob.end());
    });
}

// Works like exifBlock but for IPTC: tags without an IPTC counterpart are left out, and the block
// is empty if none has one.
ByteVector Metadata::iptcBlock() const {
    return blockFromTags(*m_tags, [](const Exiv2::XmpData& data) {
        Exiv2::IptcData iptc;
        Exiv2::copyXmpToIptc(data, iptc);
        if (iptc.empty()) {
            return ByteVector{};
        }
        Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
        // The bytes are copied because buf frees its memory when the lambda returns.
        return ByteVector(buf.pData_, buf.pData_ + buf.size_);
    });
}

// Returns a pointer into the shared tag vector, not a copy. Treat it as invalid once this object
// is changed or destroyed.
const MetadataTag* Metadata::tagWithPath(std::string_view path) const {
    const auto steps = parseUserPath(path);
    if (!steps) {
        return nullptr;
    }
    // The cast is there because locate takes a non-const vector for the benefit of the editing
    // methods; this use just reads.
    auto& tags = const_cast<std::vector<MetadataTag>&>(*m_tags);
    const auto loc = locate(tags, *steps);
    return loc.found ? &(*loc.container)[loc.position] : nullptr;
}

// Reduces a tag to one text. Language alternatives give the "x-default" entry, or the first entry
// if there is none; arrays and structures give nullopt even when they hold a single item.
std::optional<std::string> Metadata::stringValueWithPath(std::string_view path) const {
    const auto* t = tagWithPath(path);
    if (!t) {
        return std::nullopt;
    }
    if (t->type == MetadataType::string || t->type == MetadataType::defaultType) {
        return t->text;
    }
    if (t->type == MetadataType::alternateText && !t->children.empty()) {
        for (const auto& c : t->children) {
            if (c.language == "x-default") {
                return c.text;
            }
        }
        return t->children.front().text;
    }
    return std::nullopt;
}

// Replaces the tag at the path or adds it if just the last step is missing; missing parents are
// not created. An index one past the end of an array appends an item. On false, the tags are as
// before.
bool Metadata::setTagWithPath(std::string_view path, MetadataTag tag) {
    const auto steps = parseUserPath(path);
    if (!steps) {
        return false;
    }
    const auto& last = steps->back();
    // For a field, the prefix and name in the path override those in the tag, so it can be found
    // again under the same path. An array item is identified by position and keeps what the caller
    // put in.
    if (!last.isIndex) {
        tag.prefix = last.prefix;
        tag.name = last.name;
        const std::string ns = namespaceForPrefix(last.prefix);
        // A namespace supplied with the tag takes precedence over the one the prefix stands for.
        // If neither exists the tag could not be serialised later, so it is refused.
        if (tag.xmlNamespace.empty()) {
            tag.xmlNamespace = ns;
        }
        if (tag.xmlNamespace.empty()) {
            return false;
        }
        // The prefix is new but the tag brought its namespace, so the pair is registered for later
        // lookups. The lock ends with this block, because locate may take it again through
        // matches.
        if (ns.empty()) {
            detail::MetadataEngineLock lock;
            exivPrefixForNamespace(tag.xmlNamespace, tag.prefix);
        }
    }
    // Validate on a scratch copy so that a failure leaves this value untouched.
    auto tags = *m_tags;
    const auto loc = locate(tags, *steps);
    if (!loc.container) {
        return false;
    }
    if (loc.found) {
        (*loc.container)[loc.position] = std::move(tag);
    } else {
        // Appending is right here because a location that was not found has a position equal to
        // the container's size.
        loc.container->push_back(std::move(tag));
    }
    // Installs a new vector instead of editing the old one, so other Metadata objects that share
    // the old one are unaffected.
    m_tags = std::make_shared<const std::vector<MetadataTag>>(std::move(tags));
    return true;
}

// Removing an array item closes the gap: after "dc:subject[2]" is removed from three items, the
// former third answers to index 2.
bool Metadata::removeTagWithPath(std::string_view path) {
    const auto steps = parseUserPath(path);
    if (!steps) {
        return false;
    }
    {
        // A first search on the shared vector, so that a path which does not exist returns without
        // copying the tags.
        auto& tags = const_cast<std::vector<MetadataTag>&>(*m_tags);
        const auto loc = locate(tags, *steps);
        if (!loc.found) {
            return false;
        }
    }
    auto& tags = mutableTags();
    // Searched again because mutableTags may have switched to a fresh copy; the earlier location
    // would point into the vector that other objects still use.
    const auto loc = locate(tags, *steps);
    loc.container->erase(loc.container->begin() + static_cast<std::ptrdiff_t>(loc.position));
    return true;
}

// Translates an image property into the XMP tag that holds it. An empty dictionary name means a
// top-level property. TIFF, Exif, ExifAux and GPS names without a special case are passed through
// unchecked as tag names, while top-level and IPTC properties must be listed. The type tells
// setValueMatchingImageProperty which shape to build.
std::optional<PropertyTagMapping> tagMappingForImageProperty(std::string_view dictionary, std::string_view property) {
    auto make = [](std::string_view ns, std::string_view prefix, std::string_view name,
                   MetadataType type = MetadataType::string) {
        return PropertyTagMapping{std::string(ns), std::string(prefix), std::string(name), type};
    };
    if (property.empty()) {
        return std::nullopt;
    }
    if (dictionary.empty()) {
        if (property == kCGImagePropertyOrientation) {
            return make(kXMPNamespaceTIFF, "tiff", "Orientation");
        }
        if (property == kCGImagePropertyDPIWidth) {
            return make(kXMPNamespaceTIFF, "tiff", "XResolution");
        }
        if (property == kCGImagePropertyDPIHeight) {
            return make(kXMPNamespaceTIFF, "tiff", "YResolution");
        }
        if (property == kCGImagePropertyPixelWidth) {
            return make(kXMPNamespaceExif, "exif", "PixelXDimension");
        }
        if (property == kCGImagePropertyPixelHeight) {
            return make(kXMPNamespaceExif, "exif", "PixelYDimension");
        }
        return std::nullopt;
    }
    if (dictionary == kCGImagePropertyTIFFDictionary) {
        if (property == kCGImagePropertyTIFFImageDescription) {
            return make(kXMPNamespaceDublinCore, "dc", "description", MetadataType::alternateText);
        }
        if (property == kCGImagePropertyTIFFArtist) {
            return make(kXMPNamespaceDublinCore, "dc", "creator", MetadataType::arrayOrdered);
        }
        if (property == kCGImagePropertyTIFFCopyright) {
            return make(kXMPNamespaceDublinCore, "dc", "rights", MetadataType::alternateText);
        }
        if (property == kCGImagePropertyTIFFDateTime) {
            return make(kXMPNamespaceXMPBasic, "xmp", "ModifyDate");
        }
        return make(kXMPNamespaceTIFF, "tiff", property);
    }
    if (dictionary == kCGImagePropertyExifDictionary) {
        // Names that belong in the exifEX namespace. Leaving one out would send it to the exif
        // namespace through the fallback below, where readers of exifEX would not look.
        static constexpr std::string_view exifEX[] = {
            "LensMake",        "LensModel", "LensSerialNumber", "LensSpecification",       "BodySerialNumber",
            "CameraOwnerName", "Gamma",     "ISOSpeed",         "PhotographicSensitivity", "RecommendedExposureIndex"};
        if (std::find(std::begin(exifEX), std::end(exifEX), property) != std::end(exifEX)) {
            return make(kXMPNamespaceExifEX, "exifEX", property);
        }
        // Stored as an ordered array, so a single number becomes an array with one item.
        if (property == "ISOSpeedRatings") {
            return make(kXMPNamespaceExif, "exif", property, MetadataType::arrayOrdered);
        }
        return make(kXMPNamespaceExif, "exif", property);
    }
    if (dictionary == kCGImagePropertyExifAuxDictionary) {
        // The tag name differs from the property name here: LensModel is stored as aux:Lens.
        if (property == "LensModel") {
            return make(kXMPNamespaceExifAux, "aux", "Lens");
        }
        return make(kXMPNamespaceExifAux, "aux", property);
    }
    if (dictionary == kCGImagePropertyGPSDictionary) {
        // GPS properties carry short names, while the tags share the exif namespace and need the
        // prefix: "Latitude" becomes exif:GPSLatitude.
        return make(kXMPNamespaceExif, "exif", "GPS" + std::string(property));
    }
    if (dictionary == kCGImagePropertyIPTCDictionary) {
        struct Row {
            std::string_view property, ns, prefix, name;
            MetadataType type;
        };
        // Rows hold views of literals and constants; make copies them into strings, so the
        // returned mapping does not depend on this table. A property not listed has no mapping.
        static const Row rows[] = {
            {kCGImagePropertyIPTCObjectName, kXMPNamespaceDublinCore, "dc", "title", MetadataType::alternateText},
            {kCGImagePropertyIPTCKeywords, kXMPNamespaceDublinCore, "dc", "subject", MetadataType::arrayUnordered},
            {kCGImagePropertyIPTCCaptionAbstract, kXMPNamespaceDublinCore, "dc", "description",
             MetadataType::alternateText},
            {kCGImagePropertyIPTCByline, kXMPNamespaceDublinCore, "dc", "creator", MetadataType::arrayOrdered},
            {kCGImagePropertyIPTCCopyrightNotice, kXMPNamespaceDublinCore, "dc", "rights", MetadataType::alternateText},
            {kCGImagePropertyIPTCCity, kXMPNamespacePhotoshop, "photoshop", "City", MetadataType::string},
            {kCGImagePropertyIPTCProvinceState, kXMPNamespacePhotoshop, "photoshop", "State", MetadataType::string},
            {kCGImagePropertyIPTCCountryPrimaryLocationName, kXMPNamespacePhotoshop, "photoshop", "Country",
             MetadataType::string},
            {"Country/PrimaryLocationCode", kXMPNamespaceIPTCCore, "Iptc4xmpCore", "CountryCode", MetadataType::string},
            {"SubLocation", kXMPNamespaceIPTCCore, "Iptc4xmpCore", "Location", MetadataType::string},
            {kCGImagePropertyIPTCHeadline, kXMPNamespacePhotoshop, "photoshop", "Headline", MetadataType::string},
            {"Credit", kXMPNamespacePhotoshop, "photoshop", "Credit", MetadataType::string},
            {"Source", kXMPNamespacePhotoshop, "photoshop", "Source", MetadataType::string},
            {"DateCreated", kXMPNamespacePhotoshop, "photoshop", "DateCreated", MetadataType::string},
            {"Writer/Editor", kXMPNamespacePhotoshop, "photoshop", "CaptionWriter", MetadataType::string},
            {"SpecialInstructions", kXMPNamespacePhotoshop, "photoshop", "Instructions", MetadataType::string},
            {"Category", kXMPNamespacePhotoshop, "photoshop", "Category", MetadataType::string},
            {"SupplementalCategory", kXMPNamespacePhotoshop, "photoshop", "SupplementalCategories",
             MetadataType::arrayUnordered},
            {"Urgency", kXMPNamespacePhotoshop, "photoshop", "Urgency", MetadataType::string},
            {"OriginalTransmissionReference", kXMPNamespacePhotoshop, "photoshop", "TransmissionReference",
             MetadataType::string},
            {"BylineTitle", kXMPNamespacePhotoshop, "photoshop", "AuthorsPosition", MetadataType::string},
        };
        for (const auto& r : rows) {
            if (r.property == property) {
                return make(r.ns, r.prefix, r.name, r.type);
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Looks at top-level tags alone and returns a copy, so changing the result does not affect this
// object. The prefix is ignored, which finds the tag even if the document uses an unusual one.
std::optional<MetadataTag> Metadata::tagMatchingImageProperty(std::string_view dictionary,
                                                              std::string_view property) const {
    const auto mapping = tagMappingForImageProperty(dictionary, property);
    if (!mapping) {
        return std::nullopt;
    }
    for (const auto& t : *m_tags) {
        if (t.xmlNamespace == mapping->xmlNamespace && t.name == mapping->name) {
            return t;
        }
    }
    return std::nullopt;
}

// Builds the complete tag first and edits the list last, so a value that cannot be converted
// leaves the metadata unchanged. A single value given for an array or alternate-text tag is stored
// as its one item.
bool Metadata::setValueMatchingImageProperty(std::string_view dictionary, std::string_view property,
                                             const PropertyValue& value) {
    const auto mapping = tagMappingForImageProperty(dictionary, property);
    if (!mapping) {
        return false;
    }
    MetadataTag tag;
    tag.xmlNamespace = mapping->xmlNamespace;
    tag.prefix = mapping->prefix;
    tag.name = mapping->name;
    tag.type = mapping->type;
    // Adds one converted item to the tag being built. For alternate text the item needs a
    // language, and "x-default" is the one stringValueWithPath looks for first.
    auto addElement = [&](const PropertyValue& v) {
        auto text = valueToText(v);
        if (!text) {
            return false;
        }
        MetadataTag e;
        e.type = MetadataType::string;
        e.text = *text;
        if (tag.type == MetadataType::alternateText) {
            e.language = "x-default";
        }
        tag.children.push_back(std::move(e));
        return true;
    };
    // Plain tags take one value: an integer orientation of 6 is stored as "6" and a resolution of
    // 72.0 as "72/1". An array passed for such a tag has no text form and is refused.
    if (tag.type == MetadataType::string) {
        auto text = valueToText(value);
        if (!text) {
            return false;
        }
        tag.text = *text;
    } else if (const auto* array = value.get<PropertyArray>()) {
        // Each item would get the language "x-default", and only one can have it, so an array with
        // two texts, or none, is refused.
        if (tag.type == MetadataType::alternateText && array->size() != 1) {
            return false;
        }
        // An empty array is accepted for the array types and stores a tag without items, replacing
        // earlier ones.
        for (const auto& v : *array) {
            if (!addElement(v)) {
                return false;
            }
        }
    } else if (!addElement(value)) {
        return false;
    }
    // Called after the last check that can fail, because it may copy the whole tag list.
    auto& tags = mutableTags();
    for (auto& t : tags) {
        if (t.xmlNamespace == tag.xmlNamespace && t.name == tag.name) {
            // Keeps the prefix already used for this tag, along with its position in the list; the
            // rest is replaced. It has to be read before t is overwritten in the next statement.
            tag.prefix = t.prefix;
            t = std::move(tag);
            return true;
        }
    }
    tags.push_back(std::move(tag));
    return true;
}

namespace {
void describe(std::ostringstream& out, const MetadataTag& t, int depth) {
    out << std::string(std::size_t(depth) * 2, ' ');
    // Array items and language entries usually have no name, so the colon is left out for them.
    if (!t.prefix.empty() || !t.name.empty()) {
        out << t.prefix << ":" << t.name;
    }
    if (!t.language.empty()) {
        out << " [" << t.language << "]";
    }
    out << " (" << static_cast<int>(t.type) << ")";
    if (t.type == MetadataType::string || t.type == MetadataType::defaultType) {
        out << " = \"" << t.text << "\"";
    }
    out << "\n";
    // Stops the recursion on very deep trees; children below this depth are not printed.
    if (depth < 32) {
        for (const auto& c : t.children) {
            describe(out, c, depth + 1);
        }
    }
}
} // namespace

// Prints one line per tag, indented two spaces per level, with the type as its enumeration number.
// Reads the tags directly, so it needs no engine lock and also works for tags that cannot be
// serialised.
std::string Metadata::debugDescription() const {
    std::ostringstream out;
    out << "<Metadata: " << m_tags->size() << " tags>\n";
    for (const auto& t : *m_tags) {
        describe(out, t, 1);
    }
    return out.str();
}

// Compares what would be written, not the trees, so differences that do not reach the packet are
// ignored. Objects that share one vector are equal without serialising. Otherwise xmpPacket runs
// for both and may take the engine lock, so do not compare with that lock held.
bool operator==(const Metadata& a, const Metadata& b) {
    if (a.m_tags == b.m_tags) {
        return true;
    }
    const auto pa = a.xmpPacket();
    const auto pb = b.xmpPacket();
    if (!pa && !pb) {
        return true;
    }
    if (!pa || !pb) {
        return false;
    }
    return *pa == *pb;
}

} // namespace imageio
