// What the model back end reads of an ONNX file before OpenCV loads it: the shape of the
// graph's input (the first input that is not a weight) and the normalisation the file's
// metadata asks for ("input_mean" and "input_std", one value or three, applied to RGB in
// 0...1). Private to Segmentation/.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qik {

struct SegmentationModelHeader {
    // Each dimension, 0 where the file names none (a dynamic one).
    std::vector<std::int64_t> inputShape;
    std::array<float, 3> mean{0, 0, 0};
    std::array<float, 3> deviation{1, 1, 1};
};

// Nothing when the bytes are not a well-formed model or a normalisation value is not a
// positive deviation or a finite mean. Reads within the bytes only, however they lie.
[[nodiscard]] std::optional<SegmentationModelHeader> readSegmentationModelHeader(std::span<const char> bytes);
// The same of a file, read in small pieces where the walk goes and past the weights' bytes
// unread: a few hundred kilobytes of a model of any size. Nothing when it cannot be read.
[[nodiscard]] std::optional<SegmentationModelHeader> readSegmentationModelHeader(const std::filesystem::path& file);

} // namespace qik
