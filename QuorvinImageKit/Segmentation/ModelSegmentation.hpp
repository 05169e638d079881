// The segmentation back end of the user's own models, run through OpenCV's dnn module. The
// user puts ONNX files in the "Segmentation Models" folder of the program's user store:
//
//   "SalientObject.onnx"   a salient-object model: the image, stretched to 320 × 320, as a
//                          [1, 3, 320, 320] float tensor of RGB in 0...1; out a [1, 1, 320, 320]
//                          float map, 1 where the subject is. It serves foreground, background,
//                          main subject, objects under the pointer (the one mask) and the heat map.
//   "PortraitMatting.onnx" the person matte, the same shapes and values.
//
// Another output (shape or type) is code 300. A file that is missing, too large or does not
// load leaves the fallback (the classical back end) serving what it would have served. Files
// are looked at on every request and loaded again when they change. Any thread.
#pragma once

#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace qik {

// Model files larger than this are refused unread.
inline constexpr std::uintmax_t kMaximumSegmentationModelBytes = std::uintmax_t{1} << 30;

// "Segmentation Models" in the user store; nothing without a user store.
[[nodiscard]] std::optional<std::filesystem::path> segmentationModelsDirectory();

// The model back end in front of `fallback` (null: the classical back end).
[[nodiscard]] std::shared_ptr<SegmentationServices>
makeModelSegmentationServices(std::shared_ptr<SegmentationServices> fallback = nullptr);

} // namespace qik
