// Colour reduction by k-means: every pixel takes the colour of its cluster's centroid and
// keeps its own alpha. Lloyd iteration from k greys spread from black upward, at most 50
// rounds; each round writes its centroids to standard output as one line.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qik {

class KMeansSegmentation {
public:
    explicit KMeansSegmentation(ci::Image image) : m_image(std::move(image)) {}

    [[nodiscard]] const ci::Image& image() const { return m_image; }

    // The reduced image at the origin: extent (0, 0, width, height) of the image's integral
    // extent. Throws code 702 for k below 1 or an empty or infinite extent, code 700 when
    // the rasters cannot be had.
    [[nodiscard]] ci::Image perform(int k) const;

private:
    ci::Image m_image;
};

} // namespace qik
