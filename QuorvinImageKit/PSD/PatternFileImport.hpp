// Opening a pattern file ("8BPT", version 1) as a document: one page per pattern, in file
// order, each the size and depth of its pattern and titled with its name, holding one fill
// layer that shows the pattern. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace qik {

class Page;
class PageContainer;

// Hands each page to `addPage` as soon as it is made, with nothing to undo; a count of 0
// hands none. Throws fnd::CocoaError fileReadCorruptFile for another signature or version, a
// negative count or a record that makes no sense, qio::PSDError readUnexpectedEndOfFile for
// data that ends early (also when the count promises more records than there are),
// ImageKitError documentTooBig / unsupportedColorDepth for a pattern a page cannot hold
// (sides above 32767, 32-bit samples), and
// the errors of `addPage`. Pages handed over before an error stay where they went.
void readPatternFile(std::span<const std::uint8_t> data,
                     const std::function<void(const std::shared_ptr<Page>&)>& addPage);

// The same, appending the pages at the end of the container with its undo registration off
// (back on at every exit).
void readPatternFile(PageContainer& container, std::span<const std::uint8_t> data);

} // namespace qik
