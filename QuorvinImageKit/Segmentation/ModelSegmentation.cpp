#include "QuorvinImageKit/Segmentation/ModelSegmentation.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/ModelHeader.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationRasters.hpp"

#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qik {

namespace {

// A model whose input names no size of its own runs at this one.
constexpr int kDefaultModelSide = 320;
constexpr int kMinimumModelSide = 16;
constexpr int kMaximumModelSide = 4096;
constexpr const char* kSalientObjectFile = "SalientObject.onnx";
constexpr const char* kPortraitMattingFile = "PortraitMatting.onnx";
// Masks are made soft along the picture's edges at this size, then stretched onto the image.
constexpr int kModelRefineSide = 1024;
// A model whose run at its input size would take more memory than this does not load.
constexpr double kMaximumModelWorkingBytes = 4.0 * (1 << 30);
// How often a run waiting for the network looks at its cancellation and reports progress.
// A subject with a face that covers more of the picture than this is its backdrop.
constexpr double kMaximumPersonShare = 0.9;
constexpr auto kModelPollInterval = std::chrono::milliseconds(40);
// The share of the progress bar the network's run takes; rendering and refining the rest.
constexpr double kModelRunShareStart = 0.1;
constexpr double kModelRunShareEnd = 0.9;

[[noreturn]] void modelFailed() { throw ImageKitError(ImageKitErrorKind::machineLearning); }

// One loaded network. A network keeps the state of its last run, so runs take turns.
struct LoadedModel {
    std::mutex mutex;
    cv::dnn::Net net;
};

// Networks loaded so far in this process (segmentationModelLoads()).
std::atomic<std::uint64_t> modelLoadCount{0};

// A model file of the folder as its header describes it. Its network is loaded by the first
// run that needs it, on that run's thread, never by a question about what the back end
// serves; a file whose network does not load is known as such until it changes.
struct ModelFile {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    int side = kDefaultModelSide;
    SegmentationModelHeader header;
    // How long its last run took, for the progress of the next one.
    std::atomic<double> lastRunSeconds{0};
    std::atomic<bool> unloadable{false};
    std::mutex loadMutex;
    bool loadTried = false;
    std::shared_ptr<LoadedModel> loaded;
};

// The square side of a [1, 3, N, N] input; a dynamic input takes the default. Nothing for
// any other shape.
std::optional<int> modelSide(const std::vector<std::int64_t>& shape) {
    if (shape.size() != 4 || (shape[0] != 1 && shape[0] != 0) || (shape[1] != 3 && shape[1] != 0)) {
        return std::nullopt;
    }
    if (shape[2] == 0 && shape[3] == 0) {
        return kDefaultModelSide;
    }
    if (shape[2] != shape[3] || shape[2] < kMinimumModelSide || shape[2] > kMaximumModelSide) {
        return std::nullopt;
    }
    return static_cast<int>(shape[2]);
}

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
double workingBytes(const cv::dnn::Net& net, int side) {
    std::vector<int> layers;
    std::vector<std::vector<cv::dnn::MatShape>> inputs;
    std::vector<std::vector<cv::dnn::MatShape>> outputs;
    net.getLayersShapes(cv::dnn::MatShape{1, 3, side, side}, layers, inputs, outputs);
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

// The network of a file whose header is sound; nothing when its bytes are not the model the
// header described, or OpenCV cannot read or run it.
std::shared_ptr<LoadedModel> loadModelNetwork(const ModelFile& file) {
    const std::optional<std::vector<char>> bytes = modelBytes(file.path, file.size);
    if (!bytes) {
        return nullptr;
    }
    // The file may have been replaced since its header was read.
    const std::optional<SegmentationModelHeader> header = readSegmentationModelHeader(*bytes);
    if (!header || header->inputShape != file.header.inputShape || header->mean != file.header.mean ||
        header->deviation != file.header.deviation) {
        return nullptr;
    }
    try {
        auto model = std::make_shared<LoadedModel>();
        modelLoadCount.fetch_add(1);
        model->net = cv::dnn::readNetFromONNX(bytes->data(), bytes->size());
        if (model->net.empty()) {
            return nullptr;
        }
        model->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        model->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        if (!(workingBytes(model->net, file.side) <= kMaximumModelWorkingBytes)) {
            return nullptr;
        }
        return model;
    } catch (const std::exception&) {
        // Not a model this program can run: the fallback serves.
        return nullptr;
    }
}

// The file's network, loaded by the first caller (who waits for it) and kept; nothing, now
// and from then on, when it does not load.
std::shared_ptr<LoadedModel> modelNetwork(ModelFile& file) {
    std::lock_guard lock(file.loadMutex);
    if (!file.loadTried) {
        file.loadTried = true;
        file.loaded = loadModelNetwork(file);
        file.unloadable.store(file.loaded == nullptr);
    }
    return file.loaded;
}

// A model file of the folder, looked at again whenever its size or time changes: its header
// read (a few hundred kilobytes at most), its network left to the first run.
class ModelSlot {
public:
    explicit ModelSlot(const char* name) : m_name(name) {}

    [[nodiscard]] const char* name() const { return m_name; }

    // The file, or nothing when there is none whose header is sound or its network did not load.
    std::shared_ptr<ModelFile> current() {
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
            m_file.reset();
            m_known = false;
            return nullptr;
        }
        if (!m_known || path != m_path || size != m_size || time != m_time) {
            m_known = true;
            m_path = path;
            m_size = size;
            m_time = time;
            m_file = describe(path, size);
        }
        if (m_file && m_file->unloadable.load()) {
            return nullptr;
        }
        return m_file;
    }

private:
    static std::shared_ptr<ModelFile> describe(const std::filesystem::path& path, std::uintmax_t size) {
        if (size == 0 || size > kMaximumSegmentationModelBytes) {
            return nullptr;
        }
        const std::optional<SegmentationModelHeader> header = readSegmentationModelHeader(path);
        const std::optional<int> side = header ? modelSide(header->inputShape) : std::nullopt;
        if (!side) {
            return nullptr;
        }
        auto file = std::make_shared<ModelFile>();
        file->path = path;
        file->size = size;
        file->side = *side;
        file->header = *header;
        return file;
    }

    const char* m_name;
    std::mutex m_mutex;
    bool m_known = false;
    std::filesystem::path m_path;
    std::uintmax_t m_size = 0;
    std::filesystem::file_time_type m_time{};
    std::shared_ptr<ModelFile> m_file;
};

// The picture as the model's input: RGB in 0...1 less the mean, over the deviation, planes
// of a [1, 3, N, N] blob, each converted from the 8-bit plane in one pass.
cv::Mat modelInput(const cv::Mat& rgb, const SegmentationModelHeader& header) {
    const int side = rgb.rows;
    const int dims[] = {1, 3, side, side};
    cv::Mat blob(4, dims, CV_32F);
    cv::Mat split[3];
    cv::split(rgb, split);
    for (int c = 0; c < 3; ++c) {
        const auto i = static_cast<std::size_t>(c);
        cv::Mat plane(side, side, CV_32F, blob.ptr<float>(0, c));
        split[c].convertTo(plane, CV_32F, 1.0 / (255.0 * header.deviation[i]), -header.mean[i] / header.deviation[i]);
    }
    return blob;
}

// One run of the network, on a thread of its own so that the run that waits for it can give
// up when it is cancelled: the network then finishes unseen and its output is dropped. The
// first run of a file loads its network there too.
struct ModelRun {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    cv::Mat output;
    bool failed = false;
    bool unloadable = false;
    // The waiting run gave up: a network not yet started is left alone.
    std::atomic<bool> abandoned{false};
};

// The network's output for the input; nothing when the file's network does not load.
std::optional<cv::Mat> forwardCancellably(const std::shared_ptr<ModelFile>& file, cv::Mat input) {
    auto run = std::make_shared<ModelRun>();
    // Holds the program's end until the network is done with OpenCV.
    auto pass = std::make_shared<SegmentationGatePass>();
    std::thread([file, run, pass, input = std::move(input)] {
        cv::Mat output;
        bool failed = false;
        const std::shared_ptr<LoadedModel> model = modelNetwork(*file);
        if (model && !run->abandoned.load()) {
            std::lock_guard lock(model->mutex);
            const auto start = std::chrono::steady_clock::now();
            try {
                model->net.setInput(input);
                output = model->net.forward().clone();
            } catch (const std::exception&) {
                // Input or layers the network cannot take: an unusable output.
                failed = true;
            }
            file->lastRunSeconds.store(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::lock_guard lock(run->mutex);
        run->output = std::move(output);
        run->failed = failed;
        run->unloadable = model == nullptr;
        run->finished = true;
        run->done.notify_all();
    }).detach();
    const double expected = file->lastRunSeconds.load();
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(run->mutex);
    while (!run->done.wait_for(lock, kModelPollInterval, [&] { return run->finished; })) {
        lock.unlock();
        try {
            segmentationStage();
        } catch (...) {
            run->abandoned.store(true);
            throw;
        }
        // The share of the last run's time gone by, approaching the end but never reaching it.
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = expected > 0 ? std::min(0.95, elapsed / expected) : 1.0 - 1.0 / (1.0 + elapsed);
        reportSegmentationProgress(kModelRunShareStart + (kModelRunShareEnd - kModelRunShareStart) * share);
        lock.lock();
    }
    if (run->unloadable) {
        return std::nullopt;
    }
    if (run->failed) {
        modelFailed();
    }
    return std::move(run->output);
}

// The model's map of the picture at its square input size: a [1, 1, N, N] float map out
// (copied unchanged but for values that are not numbers, which become 0), else code 300.
// Nothing when the file's network does not load.
std::optional<cv::Mat> modelMap(const std::shared_ptr<ModelFile>& file, const cv::Mat& rgb) {
    const int side = file->side;
    cv::Mat input = modelInput(rgb, file->header);
    segmentationStage();
    reportSegmentationProgress(kModelRunShareStart);
    const std::optional<cv::Mat> output = forwardCancellably(file, std::move(input));
    segmentationStage();
    if (!output) {
        return std::nullopt;
    }
    reportSegmentationProgress(kModelRunShareEnd);
    if (output->type() != CV_32F || output->dims != 4 || output->size[0] != 1 || output->size[1] != 1 ||
        output->size[2] != side || output->size[3] != side) {
        modelFailed();
    }
    cv::Mat map = cv::Mat(side, side, CV_32F, const_cast<float*>(output->ptr<float>())).clone();
    cv::patchNaNs(map, 0);
    return map;
}

// The picture at the model's square input size, rendered once: the guide that the mask's
// edges follow, at the extent's own proportions, is scaled from it.
struct ModelPictures {
    cv::Mat input;
    cv::Mat guideRGB;
};

ModelPictures modelPictures(const ModelFile& file, const ci::Image& image, const cg::Rect& extent) {
    ModelPictures pictures;
    pictures.input = segmentationRGB(image, extent, cv::Size(file.side, file.side));
    cv::resize(pictures.input, pictures.guideRGB, segmentationFitting(extent, kModelRefineSide), 0, 0, cv::INTER_AREA);
    return pictures;
}

class ModelImageSegmentation final : public ImageSegmentation {
public:
    ModelImageSegmentation(ci::Image image, std::shared_ptr<ModelFile> file,
                           std::shared_ptr<SegmentationServices> fallback)
        : m_image(std::move(image)), m_file(std::move(file)), m_fallback(std::move(fallback)) {}

    void performSegmentation() override {
        m_prediction.release();
        m_heat.release();
        m_standIn.reset();
        segmentationStage();
        const cg::Rect extent = m_image.extent().integral();
        if (extent.isEmpty() || extent.isInfinite()) {
            throw ImageKitError(ImageKitErrorKind::noSubjectDetected);
        }
        const ModelPictures pictures = modelPictures(*m_file, m_image, extent);
        // A uniform picture shows nothing, whatever the network would make of it.
        if (segmentationIsUniform(pictures.guideRGB)) {
            throw ImageKitError(ImageKitErrorKind::noSubjectDetected);
        }
        const std::optional<cv::Mat> map = modelMap(m_file, pictures.input);
        if (!map) {
            // The network did not load: the fallback serves this run and, by the name, the next.
            std::unique_ptr<ImageSegmentation> standIn = m_fallback->makeSegmentation(m_image);
            standIn->performSegmentation();
            m_standIn = std::move(standIn);
            return;
        }
        const cv::Mat guide = segmentationGrey(pictures.guideRGB);
        segmentationStage();
        cv::Mat heat;
        cv::min(cv::max(*map, 0.0), 1.0, heat);
        heat.convertTo(m_heat, CV_8U, 255.0);
        cv::Mat prediction = segmentationEdgeAwareUpsample(*map, guide);
        if (cv::countNonZero(prediction >= 128) == 0) {
            throw ImageKitError(ImageKitErrorKind::noSubjectDetected);
        }
        m_prediction = std::move(prediction);
        m_extent = extent;
        reportSegmentationProgress(1.0);
    }

    std::optional<ci::Image> foregroundMask() override {
        return m_standIn ? m_standIn->foregroundMask() : mask(m_prediction);
    }

    std::optional<ci::Image> backgroundMask() override {
        if (m_standIn) {
            return m_standIn->backgroundMask();
        }
        if (m_prediction.empty()) {
            return std::nullopt;
        }
        return mask(255 - m_prediction);
    }

    std::optional<ci::Image> mainSubjectMask() override {
        return m_standIn ? m_standIn->mainSubjectMask() : mask(m_prediction);
    }

    std::vector<ci::Image> instanceMasks() override {
        if (m_standIn) {
            return m_standIn->instanceMasks();
        }
        if (m_prediction.empty()) {
            return {};
        }
        return {*mask(m_prediction)};
    }

    std::optional<ci::Image> heatMap() override { return m_standIn ? m_standIn->heatMap() : mask(m_heat); }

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
    std::shared_ptr<ModelFile> m_file;
    std::shared_ptr<SegmentationServices> m_fallback;
    // The fallback's segmentation, when the network did not load.
    std::unique_ptr<ImageSegmentation> m_standIn;
    cg::Rect m_extent = cg::Rect::null();
    cv::Mat m_prediction;
    cv::Mat m_heat;
};

// What a person matte of the model gives: the matte (nothing when it is all clear), or that
// the network did not load.
struct ModelMatte {
    bool loaded = true;
    std::optional<ci::Image> matte;
};

// The person matte of the portrait model, at the image's extent.
ModelMatte modelPersonMatte(const std::shared_ptr<ModelFile>& file, const ci::Image& image) {
    const SegmentationGatePass pass;
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty() || extent.isInfinite()) {
        return {};
    }
    const ModelPictures pictures = modelPictures(*file, image, extent);
    const std::optional<cv::Mat> map = modelMap(file, pictures.input);
    if (!map) {
        return {false, std::nullopt};
    }
    const cv::Mat guide = segmentationGrey(pictures.guideRGB);
    const cv::Mat matte = segmentationEdgeAwareUpsample(*map, guide);
    if (cv::countNonZero(matte) == 0) {
        return {};
    }
    return {true, segmentationMaskImage(matte, extent)};
}

// The persons of the salient-object model: its subjects that hold a face the face finder
// sees, the rest dropped; nothing without such a face. A "subject" that fills nearly the
// whole picture is its backdrop, never a person.
ModelMatte salientPersonMatte(const std::shared_ptr<ModelFile>& file, const ci::Image& image, const FaceFinder& faces) {
    const SegmentationGatePass pass;
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty() || extent.isInfinite()) {
        return {};
    }
    const std::vector<cg::Rect> found = faces(image);
    if (found.empty()) {
        return {};
    }
    const ModelPictures pictures = modelPictures(*file, image, extent);
    const std::optional<cv::Mat> map = modelMap(file, pictures.input);
    if (!map) {
        return {false, std::nullopt};
    }
    const cv::Mat guide = segmentationGrey(pictures.guideRGB);
    const cv::Mat matte = segmentationEdgeAwareUpsample(*map, guide);
    segmentationStage();
    cv::Mat labels;
    const int count = cv::connectedComponents(matte >= 128, labels, 8, CV_32S);
    const double sx = matte.cols / extent.width();
    const double sy = matte.rows / extent.height();
    cv::Mat kept = cv::Mat::zeros(matte.size(), CV_8U);
    for (const cg::Rect& face : found) {
        // Rows from the top at the matte's size; the face's centre must lie on a subject.
        const int x = static_cast<int>((face.midX() - extent.minX()) * sx);
        const int y = static_cast<int>((extent.maxY() - face.midY()) * sy);
        if (x < 0 || y < 0 || x >= matte.cols || y >= matte.rows) {
            continue;
        }
        const int label = labels.at<int>(y, x);
        if (label > 0 && label < count) {
            kept.setTo(255, labels == label);
        }
    }
    if (cv::countNonZero(kept) > kMaximumPersonShare * double(kept.total())) {
        return {};
    }
    // The soft edge of a kept subject reaches a little beyond its half-way line.
    cv::dilate(kept, kept, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    cv::Mat person;
    cv::min(matte, kept, person);
    if (cv::countNonZero(person >= 128) == 0) {
        return {};
    }
    reportSegmentationProgress(1.0);
    return {true, segmentationMaskImage(person, extent)};
}

std::vector<cg::Rect> modelFaceBounds(const ci::Image& image) {
    std::vector<cg::Rect> bounds;
    for (const FaceFeature& face : detectFaces(image)) {
        bounds.push_back(face.bounds);
    }
    return bounds;
}

class ModelSegmentationServices final : public SegmentationServices {
public:
    ModelSegmentationServices(std::shared_ptr<SegmentationServices> fallback, FaceFinder faces)
        : m_fallback(std::move(fallback)), m_faces(std::move(faces)) {
        if (!m_faces) {
            m_faces = modelFaceBounds;
            m_facesAvailable = isFaceDetectorAvailable();
        }
    }

    // What is served is told from the files and their headers: no network is loaded here.
    bool isAvailable(SelectableFeature feature) const override {
        if (feature == SelectableFeature::persons) {
            return m_portrait.current() || (m_facesAvailable && m_salient.current()) ||
                   m_fallback->isAvailable(feature);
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
            return std::string("Model (") + m_salient.name() + "), persons: " +
                   (m_facesAvailable ? std::string("its subjects with a face") : m_fallback->backEndName());
        }
        if (portrait) {
            return m_fallback->backEndName() + ", persons: model (" + m_portrait.name() + ")";
        }
        return m_fallback->backEndName();
    }

    std::unique_ptr<ImageSegmentation> makeSegmentation(const ci::Image& image) override {
        if (std::shared_ptr<ModelFile> file = m_salient.current()) {
            return std::make_unique<ModelImageSegmentation>(image, std::move(file), m_fallback);
        }
        return m_fallback->makeSegmentation(image);
    }

    std::optional<ci::Image> personMatte(const ci::Image& image) override {
        if (std::shared_ptr<ModelFile> file = m_portrait.current()) {
            if (ModelMatte matte = modelPersonMatte(file, image); matte.loaded) {
                return std::move(matte.matte);
            }
        }
        if (std::shared_ptr<ModelFile> file = m_salient.current(); file && m_facesAvailable) {
            if (ModelMatte matte = salientPersonMatte(file, image, m_faces); matte.loaded) {
                return std::move(matte.matte);
            }
        }
        return m_fallback->personMatte(image);
    }

private:
    std::shared_ptr<SegmentationServices> m_fallback;
    FaceFinder m_faces;
    bool m_facesAvailable = true;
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

std::shared_ptr<SegmentationServices> makeModelSegmentationServices(std::shared_ptr<SegmentationServices> fallback,
                                                                    FaceFinder faces) {
    if (!fallback) {
        fallback = makeClassicalSegmentationServices();
    }
    return std::make_shared<ModelSegmentationServices>(std::move(fallback), std::move(faces));
}

std::uint64_t segmentationModelLoads() { return modelLoadCount.load(); }

} // namespace qik
