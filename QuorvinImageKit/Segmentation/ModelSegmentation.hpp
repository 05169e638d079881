// The segmentation back end of the user's own models, run through OpenCV's dnn module. The
// user puts ONNX files in the "Segmentation Models" folder of the program's user store
// (scripts/install-segmentation-model installs one):
//
//   "SalientObject.onnx"   a salient-object model: the image, stretched to the model's own
//                          square input [1, 3, N, N] (320 where the file names no size), as
//                          RGB in 0...1 less the file's "input_mean" over its "input_std"
//                          metadata (0 and 1 without them); out a [1, 1, N, N] float map, 1
//                          where the subject is. It serves foreground, background, main
//                          subject, objects under the pointer (the one mask), the heat map
//                          and, with the face detector, persons: its subjects with a face.
//   "PortraitMatting.onnx" the person matte, the same shapes and values.
//
// Another output (shape or type) is code 300. A file that is missing, too large, of another
// input shape or does not load leaves the fallback (the classical back end) serving what it
// would have served. Files are looked at on every request and read again when they change.
// What is served (availability, instances, the back end's name) is told from the file and
// its header alone; the network is loaded by the first run that needs it, on that run's
// thread. A file whose network then does not load is named and served by the fallback from
// that run on, until it changes.
// A run reports its progress and gives up at once when cancelled (SegmentationCancellation.hpp).
// Any thread.
#pragma once

#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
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

// The model back end in front of `fallback` (null: the classical back end); `faces` finds
// the faces of persons (null: the system's face detector).
[[nodiscard]] std::shared_ptr<SegmentationServices>
makeModelSegmentationServices(std::shared_ptr<SegmentationServices> fallback = nullptr, FaceFinder faces = nullptr);

// How many times this process has read a model's network (whether it then ran or not).
[[nodiscard]] std::uint64_t segmentationModelLoads();

} // namespace qik
