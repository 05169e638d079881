// The reading rules the metadata accessors share: text, child, number and boolean values
// of tags, rational texts, and look-ups by image property and by path.
#pragma once

#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qic::metadata_detail {

using Tag = imageio::MetadataTag;

// The top-level tag an image property maps to, or null.
[[nodiscard]] const Tag* propertyTag(const imageio::Metadata& m, std::string_view dictionary,
                                     std::string_view property);
// The top-level tag at "prefix:name", or null.
[[nodiscard]] const Tag* pathTag(const imageio::Metadata& m, std::string_view path);
// The field "prefix:name" of a structure tag (or null).
[[nodiscard]] const Tag* fieldTag(const Tag* parent, std::string_view path);

// A text tag's value without surrounding white space; nothing when empty or not a text.
[[nodiscard]] std::optional<std::string> textValue(const Tag* tag);
// The elements of an array or the fields of a structure; nothing for any other value.
[[nodiscard]] std::optional<std::vector<const Tag*>> childTags(const Tag* tag);
[[nodiscard]] std::optional<std::vector<std::string>> textList(const Tag* tag);
[[nodiscard]] std::optional<std::string> joinedText(const Tag* tag);
// "n" or "n/d" with n, d signed 64-bit decimal integers.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> parseRational(std::string_view text);
[[nodiscard]] std::optional<std::int64_t> parseInteger(std::string_view text);
[[nodiscard]] std::optional<double> numberValue(const Tag* tag);
[[nodiscard]] std::optional<bool> booleanValue(const Tag* tag);
// The number truncated toward zero; nothing when not finite or out of range.
[[nodiscard]] std::optional<std::int64_t> integerOf(std::optional<double> value);
// A whole floating-point literal read independently of the locale.
[[nodiscard]] std::optional<double> parseDouble(std::string_view text);

} // namespace qic::metadata_detail
