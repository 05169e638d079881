/*
 * Renders the image into a float raster, groups its pixels by colour and paints each with the mean
 * colour of its group. One assignment index per pixel carries the state from round to round: a
 * round first moves pixels to their nearest centre, then recomputes the centres from those
 * assignments. The rounds end when no pixel moves or the limit is reached. The final painting
 * relies on the centres having been recomputed after the last move.
 */
#include "QuorvinImageKit/Segmentation/KMeansSegmentation.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Context.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace qik {

namespace {

// Each round's centres, one line a round, when the category is enabled.
constexpr fnd::LogCategory kMeansSegmentationLog{kQuorvinImageKitBundleIdentifier, "KMeansSegmentation"};

// Bounds the work on pictures whose pixels keep changing clusters; the result is then the state
// after the last round.
constexpr int kKMeansRounds = 50;

struct KMeansCentroid {
    double red = 0;
    double green = 0;
    double blue = 0;
    double x = 0;
    double y = 0;
};

// The position in each entry is the mean place of the cluster's pixels, except that a cluster
// without pixels shows zeros throughout.
void printCentroids(const std::vector<KMeansCentroid>& centroids) {
    std::string line = "[";
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        const KMeansCentroid& c = centroids[i];
        char text[160];
        std::snprintf(text, sizeof text, "%s(red: %g, green: %g, blue: %g, x: %g, y: %g)", i == 0 ? "" : ", ", c.red,
                      c.green, c.blue, c.x, c.y);
        line += text;
    }
    line += "]";
    kMeansSegmentationLog.log(line);
}

} // namespace

ci::Image KMeansSegmentation::perform(int k) const {
    // Moving to the origin before rounding keeps a fractional origin from adding a pixel: x from
    // 2.5 to 12.5 becomes 0 to 10, ten wide, where rounding first would give 2 to 13. Null and
    // infinite extents are left unshifted for the check below to refuse.
    const cg::Rect moved = m_image.extent().isInfinite() || m_image.extent().isNull()
                               ? m_image.extent()
                               : m_image.extent().offsetBy(-m_image.extent().minX(), -m_image.extent().minY());
    if (k < 1 || moved.isInfinite() || moved.isNull() || moved.isEmpty()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const cg::Rect extent = moved.integral();
    const auto width = static_cast<std::int64_t>(extent.width());
    const auto height = static_cast<std::int64_t>(extent.height());
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> input;
    std::vector<float> output;
    std::vector<int> assignment;
    try {
        input.resize(count * 4);
        output.resize(count * 4);
        assignment.assign(count, 0);
    } catch (const std::bad_alloc&) {
        throw ImageKitError(ImageKitErrorKind::outOfMemory);
    }
    const ci::Image source = m_image.offset(-m_image.extent().minX(), -m_image.extent().minY());
    ci::Context().render(source, extent,
                         ci::RenderDestination::memory(input.data(), width, height,
                                                       static_cast<std::size_t>(width) * 4 * sizeof(float),
                                                       ci::Format::RGBAf));

    std::vector<KMeansCentroid> centroids(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        // The starts stop short of white: k = 4 gives 0, 0.25, 0.5 and 0.75, and k = 1 gives black
        // alone.
        const double grey = double(i) / double(k);
        centroids[static_cast<std::size_t>(i)] = {grey, grey, grey, grey, grey};
    }
    // Squared distance is enough for comparing. Alpha and position take no part, so equal colours
    // far apart can share a cluster.
    const auto distance = [](const KMeansCentroid& c, const float* p) {
        const double dr = c.red - p[0];
        const double dg = c.green - p[1];
        const double db = c.blue - p[2];
        return dr * dr + dg * dg + db * db;
    };
    std::vector<double> members(static_cast<std::size_t>(k));
    for (int round = 1; round <= kKMeansRounds; ++round) {
        bool changed = false;
        for (std::size_t i = 0; i < count; ++i) {
            const float* p = &input[i * 4];
            const int current = assignment[i];
            // Starting from the pixel's present cluster makes a tie keep it there: with centres 0
            // and 0.5, a grey of 0.25 stays in cluster 0. Ties therefore never count as a change
            // that would prolong the rounds.
            double best = distance(centroids[static_cast<std::size_t>(current)], p);
            for (int j = 0; j < k; ++j) {
                if (j == current) {
                    continue;
                }
                const double d = distance(centroids[static_cast<std::size_t>(j)], p);
                if (d < best) {
                    best = d;
                    assignment[i] = j;
                    changed = true;
                }
            }
        }
        // The centres serve as running sums from here until the division below, so no distance may
        // be taken in between.
        std::fill(centroids.begin(), centroids.end(), KMeansCentroid{});
        std::fill(members.begin(), members.end(), 0.0);
        for (std::size_t i = 0; i < count; ++i) {
            const float* p = &input[i * 4];
            KMeansCentroid& c = centroids[static_cast<std::size_t>(assignment[i])];
            c.red += p[0];
            c.green += p[1];
            c.blue += p[2];
            // Position as a share of the sides; it shows only in the diagnostic line.
            c.x += double(i % static_cast<std::size_t>(width)) / double(width);
            c.y += double(i / static_cast<std::size_t>(width)) / double(height);
            members[static_cast<std::size_t>(assignment[i])] += 1;
        }
        for (std::size_t j = 0; j < centroids.size(); ++j) {
            // A cluster without members is not divided by zero; it keeps the zeros and enters the
            // next round as black.
            if (members[j] > 0) {
                KMeansCentroid& c = centroids[j];
                c = {c.red / members[j], c.green / members[j], c.blue / members[j], c.x / members[j], c.y / members[j]};
            }
        }
        printCentroids(centroids);
        // Tested after the means are taken, so that even a first round without moves gives real
        // colours: a uniform grey of 0.1 with k = 2 stays in cluster 0, whose centre goes from 0
        // to 0.1.
        if (!changed) {
            break;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const KMeansCentroid& c = centroids[static_cast<std::size_t>(assignment[i])];
        output[i * 4] = static_cast<float>(c.red);
        output[i * 4 + 1] = static_cast<float>(c.green);
        output[i * 4 + 2] = static_cast<float>(c.blue);
        output[i * 4 + 3] = input[i * 4 + 3];
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(output.data()),
                                           output.size() * sizeof(float));
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * 4 * sizeof(float), width, height,
                                 ci::Format::RGBAf);
}

} // namespace qik
