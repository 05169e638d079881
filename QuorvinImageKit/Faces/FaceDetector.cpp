/*
 * Draws the image into an 8-bit buffer, turns that into a contrast-equalized grey picture and runs
 * a Haar cascade over it, one window size at a time. Each face can then be searched again for
 * eyes, in its upper half only. The pixel rectangles found are finally moved back into the image's
 * own coordinates. OpenCV exceptions while loading or searching become empty results, whereas a
 * cancellation leaves detectFaces as an exception.
 */
#include "QuorvinImageKit/Faces/FaceDetector.hpp"

#include "Platform/ci/Context.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

namespace qik {

namespace {

constexpr const char* kFaceCascade = "haarcascade_frontalface_alt2.xml";
constexpr const char* kEyeCascade = "haarcascade_eye.xml";

// The error code overload keeps a missing or unreachable path from throwing, and the catch does
// the same for a file that OpenCV cannot parse. Callers only need to test the result.
bool load(cv::CascadeClassifier& classifier, const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    try {
        return classifier.load(file.string()) && !classifier.empty();
    } catch (const cv::Exception&) {
        return false;
    }
}

// What one multi-scale search of the classifier finds in the grey picture (scale step 1.1, at
// least three neighbours, windows of 24 pixels and more), searched a scale a call with the
// neighbours grouped over all scales at the end, so that a cancel is seen between scales. The
// scales are the search's own: its factors accumulate in double, its windows are rounded from
// their float values.
std::vector<cv::Rect> facesByScale(cv::CascadeClassifier& classifier, const cv::Mat& gray,
                                   const qtk::CancellationToken& token) {
    constexpr double kScaleStep = 1.1;
    constexpr int kMinimumNeighbours = 3, kMinimumSide = 24;
    constexpr double kGroupingEpsilon = 0.2;
    const cv::Size window = classifier.getOriginalWindowSize();
    std::vector<cv::Rect> candidates;
    for (double factor = 1;; factor *= kScaleStep) {
        // The window grows by a tenth each turn, so this test ends the loop once it no longer fits
        // the picture.
        if (cvRound(window.width * factor) > gray.cols || cvRound(window.height * factor) > gray.rows) {
            break;
        }
        const auto scale = static_cast<float>(factor);
        const cv::Size size(cvRound(static_cast<float>(window.width) * scale),
                            cvRound(static_cast<float>(window.height) * scale));
        // Too small a window is skipped, not a reason to stop, since later ones are larger. A
        // cascade trained on 20 pixels would skip 20 and 22 and start searching at 24.
        if (size.width < kMinimumSide || size.height < kMinimumSide) {
            continue;
        }
        token.checkCancellation();
        std::vector<cv::Rect> found;
        // Equal minimum and maximum sizes hold the call to one scale, and zero neighbours returns
        // the raw hits. Grouping here would lose faces whose hits are spread over several scales.
        classifier.detectMultiScale(gray, found, kScaleStep, 0, 0, size, size);
        candidates.insert(candidates.end(), found.begin(), found.end());
    }
    // Merges overlapping hits of similar size into one averaged rectangle, in place, and drops
    // clusters with too few hits.
    cv::groupRectangles(candidates, kMinimumNeighbours, kGroupingEpsilon);
    return candidates;
}

} // namespace

bool isFaceDetectorAvailable(const FaceDetectorOptions& options) {
    cv::CascadeClassifier faces;
    return load(faces, options.cascadeDirectory / kFaceCascade);
}

std::vector<FaceFeature> detectFaces(const ci::Image& image, const FaceDetectorOptions& options,
                                     const qtk::CancellationToken& token) {
    // Rounded out to whole pixels; the test below must come before the sizes are cast to int and
    // the buffer is allocated.
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty() || extent.isInfinite()) {
        return {};
    }
    cv::CascadeClassifier faceClassifier;
    if (!load(faceClassifier, options.cascadeDirectory / kFaceCascade)) {
        return {};
    }
    cv::CascadeClassifier eyeClassifier;
    // Without a readable eye cascade the faces are still returned, with empty eye lists.
    const bool eyes = options.detectEyes && load(eyeClassifier, options.cascadeDirectory / kEyeCascade);

    const auto width = static_cast<int>(extent.width());
    const auto height = static_cast<int>(extent.height());
    cv::Mat rgba(height, width, CV_8UC4);
    // Composited over white first, so that transparent areas read as a plain background.
    const ci::Image flattened = image.compositedOver(ci::Image::white().cropped(extent));
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders on workers may outlive exit
    context.render(flattened, extent,
                   ci::RenderDestination::memory(rgba.data, width, height, rgba.step, ci::Format::RGBA8), {}, nullptr,
                   [&token] { token.checkCancellation(); });
    cv::Mat gray;
    cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
    cv::equalizeHist(gray, gray);

    std::vector<cv::Rect> found;
    try {
        found = facesByScale(faceClassifier, gray, token);
    } catch (const cv::Exception&) {
        return {};
    }
    // OpenCV counts rows from the top.
    const auto toImage = [&](const cv::Rect& r) {
        // Flips the rows: with minY 20 and height 100, a rectangle at row 30 that is 40 high gets
        // its bottom edge at 20 + (100 - 30 - 40) = 50.
        return cg::Rect{extent.minX() + r.x, extent.minY() + (height - r.y - r.height), static_cast<double>(r.width),
                        static_cast<double>(r.height)};
    };
    std::vector<FaceFeature> result;
    result.reserve(found.size());
    for (const cv::Rect& face : found) {
        FaceFeature feature{toImage(face), {}};
        if (eyes) {
            // The maximum keeps a face one pixel high from giving an empty region.
            const cv::Rect upper(face.x, face.y, face.width, std::max(1, face.height / 2));
            std::vector<cv::Rect> eyeRects;
            try {
                // The smallest eye is a tenth of the face's width but at least 4 pixels: 12 for a
                // face of 120, 4 for one of 24.
                eyeClassifier.detectMultiScale(gray(upper), eyeRects, 1.1, 3, 0,
                                               cv::Size(std::max(4, face.width / 10), std::max(4, face.width / 10)));
            } catch (const cv::Exception&) {
                eyeRects.clear();
            }
            std::sort(eyeRects.begin(), eyeRects.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
            for (cv::Rect e : eyeRects) {
                // The eyes were found relative to the cropped region, while toImage expects
                // positions in the whole picture.
                e.x += upper.x;
                e.y += upper.y;
                feature.eyes.push_back(toImage(e));
            }
        }
        result.push_back(std::move(feature));
    }
    return result;
}

} // namespace qik
