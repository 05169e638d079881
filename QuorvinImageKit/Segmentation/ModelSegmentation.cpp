#include "QuorvinImageKit/Segmentation/ModelSegmentation.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationRasters.hpp"

#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qik {

namespace {

constexpr int kModelSide = 320;
constexpr const char* kSalientObjectFile = "SalientObject.onnx";
constexpr const char* kPortraitMattingFile = "PortraitMatting.onnx";
// Masks are made soft along the picture's edges at this size, then stretched onto the image.
constexpr int kModelRefineSide = 1024;
// A model whose run on 320 × 320 would take more memory than this does not load.
constexpr double kMaximumModelWorkingBytes = 4.0 * (1 << 30);

[[noreturn]] void modelFailed() { throw ImageKitError(ImageKitErrorKind::machineLearning); }

// One loaded network. A network keeps the state of its last run, so runs take turns.
struct LoadedModel {
    std::mutex mutex;
    cv::dnn::Net net;
};

// The file's bytes when it is a regular file of a sane size; nothing otherwise.
std::optional<std::vector<char>> modelBytes(const std::filesystem::path& path, std::uintmax_t size) {
    if (size == 0 || size > kMaximumSegmentationModelBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

// What the layers' outputs of one run take, summed without overflow (OpenCV's own count
// wraps for huge layers). Shapes only: nothing is allocated.
double workingBytes(const cv::dnn::Net& net) {
    std::vector<int> layers;
    std::vector<std::vector<cv::dnn::MatShape>> inputs;
    std::vector<std::vector<cv::dnn::MatShape>> outputs;
    net.getLayersShapes(cv::dnn::MatShape{1, 3, kModelSide, kModelSide}, layers, inputs, outputs);
    double bytes = 0;
    for (const auto& shapes : outputs) {
        for (const cv::dnn::MatShape& shape : shapes) {
            double elements = 1;
            for (const int dimension : shape) {
                elements *= std::max(dimension, 0);
            }
            bytes += elements * sizeof(float);
        }
    }
    return bytes;
}

// A model file of the folder, loaded again whenever its size or time changes.
class ModelSlot {
public:
    explicit ModelSlot(const char* name) : m_name(name) {}

    [[nodiscard]] const char* name() const { return m_name; }

    // The loaded model, or nothing when there is no usable file.
    std::shared_ptr<LoadedModel> current() {
        const std::optional<std::filesystem::path> folder = segmentationModelsDirectory();
        std::error_code error;
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        bool present = false;
        if (folder) {
            path = *folder / m_name;
            if (std::filesystem::is_regular_file(path, error)) {
                size = std::filesystem::file_size(path, error);
                present = !error;
                time = std::filesystem::last_write_time(path, error);
                present = present && !error;
            }
        }
        std::lock_guard lock(m_mutex);
        if (!present) {
            m_loaded.reset();
            m_known = false;
            return nullptr;
        }
        if (m_known && path == m_path && size == m_size && time == m_time) {
            return m_loaded;
        }
        m_known = true;
        m_path = path;
        m_size = size;
        m_time = time;
        m_loaded = load(path, size);
        return m_loaded;
    }

private:
    std::shared_ptr<LoadedModel> load(const std::filesystem::path& path, std::uintmax_t size) const {
        const std::optional<std::vector<char>> bytes = modelBytes(path, size);
        if (!bytes) {
            return nullptr;
        }
        try {
            auto model = std::make_shared<LoadedModel>();
            model->net = cv::dnn::readNetFromONNX(bytes->data(), bytes->size());
            if (model->net.empty()) {
                return nullptr;
            }
            model->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
            model->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
            if (!(workingBytes(model->net) <= kMaximumModelWorkingBytes)) {
                return nullptr;
            }
            return model;
        } catch (const std::exception&) {
            // Not a model this program can run: the fallback serves.
            return nullptr;
        }
    }

    const char* m_name;
    std::mutex m_mutex;
    bool m_known = false;
    std::filesystem::path m_path;
    std::uintmax_t m_size = 0;
    std::filesystem::file_time_type m_time{};
    std::shared_ptr<LoadedModel> m_loaded;
};

// The model's map of the image: the image stretched to 320 × 320 in, a [1, 1, 320, 320]
// float map out (copied unchanged but for values that are not numbers, which become 0),
// else code 300.
cv::Mat modelMap(LoadedModel& model, const ci::Image& image, const cg::Rect& extent) {
    const cv::Mat rgb = segmentationRGB(image, extent, cv::Size(kModelSide, kModelSide));
    const cv::Mat input = cv::dnn::blobFromImage(rgb, 1.0 / 255.0);
    segmentationStage();
    cv::Mat output;
    {
        std::lock_guard lock(model.mutex);
        try {
            model.net.setInput(input);
            output = model.net.forward().clone();
        } catch (const std::exception&) {
            // Input or layers the network cannot take: an unusable output.
            modelFailed();
        }
    }
    segmentationStage();
    if (output.type() != CV_32F || output.dims != 4 || output.size[0] != 1 || output.size[1] != 1 ||
        output.size[2] != kModelSide || output.size[3] != kModelSide) {
        modelFailed();
    }
    cv::Mat map(kModelSide, kModelSide, CV_32F, output.ptr<float>());
    map = map.clone();
    cv::patchNaNs(map, 0);
    return map;
}

class ModelImageSegmentation final : public ImageSegmentation {
public:
    ModelImageSegmentation(ci::Image image, std::shared_ptr<LoadedModel> model)
        : m_image(std::move(image)), m_model(std::move(model)) {}

    void performSegmentation() override {
        m_prediction.release();
        m_heat.release();
        segmentationStage();
        const cg::Rect extent = m_image.extent().integral();
        if (extent.isEmpty() || extent.isInfinite()) {
            throw ImageKitError(ImageKitErrorKind::noSubjectDetected);
        }
        const cv::Mat map = modelMap(*m_model, m_image, extent);
        const cv::Mat guide =
            segmentationGrey(segmentationRGB(m_image, extent, segmentationFitting(extent, kModelRefineSide)));
        segmentationStage();
        cv::Mat heat;
        cv::min(cv::max(map, 0.0), 1.0, heat);
        heat.convertTo(m_heat, CV_8U, 255.0);
        m_prediction = segmentationEdgeAwareUpsample(map, guide);
        m_extent = extent;
    }

    std::optional<ci::Image> foregroundMask() override { return mask(m_prediction); }

    std::optional<ci::Image> backgroundMask() override {
        if (m_prediction.empty()) {
            return std::nullopt;
        }
        return mask(255 - m_prediction);
    }

    std::optional<ci::Image> mainSubjectMask() override { return mask(m_prediction); }

    std::vector<ci::Image> instanceMasks() override {
        if (m_prediction.empty()) {
            return {};
        }
        return {*mask(m_prediction)};
    }

    std::optional<ci::Image> heatMap() override { return mask(m_heat); }

private:
    [[nodiscard]] std::optional<ci::Image> mask(const cv::Mat& pixels) const {
        if (pixels.empty()) {
            return std::nullopt;
        }
        return segmentationMaskImage(pixels, m_extent);
    }

    // First member: the last to go, after the model's share.
    SegmentationGatePass m_pass;
    ci::Image m_image;
    std::shared_ptr<LoadedModel> m_model;
    cg::Rect m_extent = cg::Rect::null();
    cv::Mat m_prediction;
    cv::Mat m_heat;
};

// The person matte of the portrait model, at the image's extent; nothing when it is all clear.
std::optional<ci::Image> modelPersonMatte(LoadedModel& model, const ci::Image& image) {
    const SegmentationGatePass pass;
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty() || extent.isInfinite()) {
        return std::nullopt;
    }
    const cv::Mat map = modelMap(model, image, extent);
    const cv::Mat guide =
        segmentationGrey(segmentationRGB(image, extent, segmentationFitting(extent, kModelRefineSide)));
    const cv::Mat matte = segmentationEdgeAwareUpsample(map, guide);
    if (cv::countNonZero(matte) == 0) {
        return std::nullopt;
    }
    return segmentationMaskImage(matte, extent);
}

class ModelSegmentationServices final : public SegmentationServices {
public:
    explicit ModelSegmentationServices(std::shared_ptr<SegmentationServices> fallback)
        : m_fallback(std::move(fallback)) {}

    bool isAvailable(SelectableFeature feature) const override {
        if (feature == SelectableFeature::persons) {
            return m_portrait.current() || m_fallback->isAvailable(feature);
        }
        return m_salient.current() || m_fallback->isAvailable(feature);
    }

    bool givesInstances() const override { return m_salient.current() || m_fallback->givesInstances(); }

    std::string backEndName() const override {
        const bool salient = m_salient.current() != nullptr;
        const bool portrait = m_portrait.current() != nullptr;
        if (salient && portrait) {
            return std::string("Model (") + m_salient.name() + ", " + m_portrait.name() + ")";
        }
        if (salient) {
            return std::string("Model (") + m_salient.name() + "), persons: " + m_fallback->backEndName();
        }
        if (portrait) {
            return m_fallback->backEndName() + ", persons: model (" + m_portrait.name() + ")";
        }
        return m_fallback->backEndName();
    }

    std::unique_ptr<ImageSegmentation> makeSegmentation(const ci::Image& image) override {
        if (std::shared_ptr<LoadedModel> model = m_salient.current()) {
            return std::make_unique<ModelImageSegmentation>(image, std::move(model));
        }
        return m_fallback->makeSegmentation(image);
    }

    std::optional<ci::Image> personMatte(const ci::Image& image) override {
        if (std::shared_ptr<LoadedModel> model = m_portrait.current()) {
            return modelPersonMatte(*model, image);
        }
        return m_fallback->personMatte(image);
    }

private:
    std::shared_ptr<SegmentationServices> m_fallback;
    // Looked at from const queries too: which file serves is not the services' own state.
    mutable ModelSlot m_salient{kSalientObjectFile};
    mutable ModelSlot m_portrait{kPortraitMattingFile};
};

} // namespace

std::optional<std::filesystem::path> segmentationModelsDirectory() {
    const std::optional<std::filesystem::path> store = qtk::applicationSupportDirectoy();
    if (!store) {
        return std::nullopt;
    }
    return *store / "Segmentation Models";
}

std::shared_ptr<SegmentationServices> makeModelSegmentationServices(std::shared_ptr<SegmentationServices> fallback) {
    if (!fallback) {
        fallback = makeClassicalSegmentationServices();
    }
    return std::make_shared<ModelSegmentationServices>(std::move(fallback));
}

} // namespace qik
