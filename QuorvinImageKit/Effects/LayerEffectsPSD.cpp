#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

namespace qik {

namespace {

// Every pattern identifier ("Idnt" of a "Ptrn" object) in the descriptor tree.
void collectPatternIdentifiers(const qio::PSDDescriptor& descriptor, std::vector<std::string>& out, int depth);

void collectPatternIdentifiers(const qio::PSDDescriptorPropertyValue& value, std::vector<std::string>& out, int depth) {
    if (depth > qio::PSDDescriptor::maximumNestingDepth) {
        return;
    }
    if (const auto* nested = value.as<std::shared_ptr<qio::PSDDescriptor>>(); nested && *nested) {
        collectPatternIdentifiers(**nested, out, depth + 1);
    } else if (const auto* list = value.as<qio::PSDDescriptorList>()) {
        for (const auto& element : *list) {
            collectPatternIdentifiers(element, out, depth + 1);
        }
    }
}

void collectPatternIdentifiers(const qio::PSDDescriptor& descriptor, std::vector<std::string>& out, int depth) {
    const auto code = [](std::string_view key) { return qio::PSDUnifiedStringValue::fourCharCode(key); };
    if (descriptor.classID == code("Ptrn")) {
        if (const auto* identifier = descriptor.get<std::string>(code("Idnt"))) {
            out.push_back(qtk::removingTerminatingZero(*identifier));
        }
    }
    for (const auto& [key, value] : descriptor.properties()) {
        collectPatternIdentifiers(value, out, depth);
    }
}

} // namespace

void LayerEffects::readTaggedPSDData(const PSDBlocks& blocks) {
    for (const auto* key : {"lmfx", "lfx2"}) {
        if (const auto found = blocks.find(qio::PSDFourCharCode::literal(key)); found != blocks.end()) {
            m_psdBlocks = {{found->first, found->second}};
            return;
        }
    }
}

void LayerEffects::readTaggedPSDData(const PSDBlocks& blocks, const PatternTable& filePatterns) {
    readTaggedPSDData(blocks);
    m_psdPatterns.clear();
    if (m_psdBlocks.empty() || filePatterns.empty()) {
        return;
    }
    const auto& bytes = m_psdBlocks.begin()->second;
    std::vector<std::string> identifiers;
    try {
        // The effects version, then the descriptor with its own version.
        qio::PSDScanner scanner(bytes);
        (void)scanner.scanInt32();
        qio::PSDDescriptor descriptor;
        descriptor.read(scanner, false);
        collectPatternIdentifiers(descriptor, identifiers, 0);
    } catch (const qio::PSDError&) {
        return; // the block still travels as read; only its patterns are not found
    }
    for (const auto& identifier : identifiers) {
        if (const auto found = filePatterns.find(identifier); found != filePatterns.end()) {
            m_psdPatterns.try_emplace(identifier, found->second);
        }
    }
}

LayerEffects::PSDBlocks LayerEffects::taggedPSDData() const { return m_psdBlocks; }

} // namespace qik
