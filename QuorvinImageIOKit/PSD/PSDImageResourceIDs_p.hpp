// The ids of the image resources that the document reader decodes and the writer makes.
#pragma once

#include <cstdint>

namespace qio::detail {

inline constexpr std::int64_t resolutionInfoID = 1005;
inline constexpr std::int64_t alphaNamesPascalID = 1006;
inline constexpr std::int64_t layerStateID = 1024;
inline constexpr std::int64_t globalAngleID = 1037;
inline constexpr std::int64_t iccProfileID = 1039;
inline constexpr std::int64_t layerEffectsVisibleID = 1042;
inline constexpr std::int64_t layerIDSeedID = 1044;
inline constexpr std::int64_t alphaNamesUnicodeID = 1045;
inline constexpr std::int64_t globalAltitudeID = 1049;
inline constexpr std::int64_t alphaIdentifiersID = 1053;
inline constexpr std::int64_t versionInfoID = 1057;
inline constexpr std::int64_t xmpMetadataID = 1060;
inline constexpr std::int64_t layerSelectionIDsID = 1069;

} // namespace qio::detail
