// GradientDesignerWindowController: the window (Window ▸ Gradient Designer) that builds a colour
// gradient matching a target strip of 256 colours. The user fills the target from a picture
// ("Choose Image…" or a picture file dropped on the window): the picture is shown, and averaged
// down to one column of 256 rows, row i (counted from the bottom) standing for location i/256.
// Each "Auto Refine" adds one colour stop where the gradient differs most from the target, so
// repeated steps approach the strip with few stops; the editor edits the stops in between.
//
// The gradient lives in the controller; nothing is saved. One shared window
// ("com.quorvin-it.Corvalo.GradientDesignerWindow"), made on first use. Main thread.
#pragma once

#include "CorvaloApp/SharedWindows/SharedWindowController.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"

#include <QWidget>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace corvalo {

// The target strip and one refinement step, apart from the window.
namespace gradientDesign {

inline constexpr std::int64_t stripHeight = 256;
// A row whose error is at most this is close enough (about one 8-bit level in each of two
// components), so rounding never earns a stop.
inline constexpr double matchingError = 1e-4;

// The gradient rendered as the target strip is laid out: linear from (0, 0) to (0, 256), y up,
// undithered, read back as 1 × 256 pixels. Throws what the render throws.
[[nodiscard]] qic::PixelBuffer<qic::PixelARGB8> renderedStrip(const qic::ColorGradient& gradient);

// The squared difference of two pixels over their four components, each in 0…1.
[[nodiscard]] double pixelError(const qic::PixelARGB8& a, const qic::PixelARGB8& b);

struct WorstRow {
    std::int64_t row = 0;
    double error = 0;
};
// The row of 1 … 254 where `rendered` differs most from `target`, skipping rows at whose
// location i/256 the gradient already holds a colour stop; the lower row of equal errors.
// None when no row differs. Both strips must be 1 × 256 (parameterError otherwise).
[[nodiscard]] std::optional<WorstRow> worstRow(const qic::ColorGradient& gradient,
                                               const qic::PixelBuffer<qic::PixelARGB8>& rendered,
                                               const qic::PixelBuffer<qic::PixelARGB8>& target);

// One refinement step: the gradient with a colour stop of the target's colour (components
// / 255, midpoint 0.5) at the worst row's location, or none when the largest error is at
// most matchingError. Throws what rendering throws, and parameterError for a target that is
// not 1 × 256.
[[nodiscard]] std::optional<qic::ColorGradient> refined(const qic::ColorGradient& gradient,
                                                        const qic::PixelBuffer<qic::PixelARGB8>& target);

// The picture averaged down to 1 × 256: row i the mean of the picture's band of rows that it
// covers (fractional rows weighted by their share), every column of them, as stored
// (premultiplied). parameterError for an empty picture.
[[nodiscard]] qic::PixelBuffer<qic::PixelARGB8> averagedStrip(const qic::PixelBuffer<qic::PixelARGB8>& picture);

// Whether the file is a picture the designer reads: a regular file of an image type the
// image reader decodes, by its name.
[[nodiscard]] bool isPictureFile(const std::filesystem::path& file);
// The file's picture, upright, rendered into 8-bit pixels. Throws CocoaError 259 for a
// file that cannot be read or decoded, or whose samples would take more than maxPictureBytes.
inline constexpr std::uint64_t maxPictureBytes = std::uint64_t(512) << 20;
[[nodiscard]] qic::PixelBuffer<qic::PixelARGB8> readPicture(const std::filesystem::path& file);

} // namespace gradientDesign

// Draws its gradient at 90° (location 0 at the bottom) over its whole bounds, on a
// checkerboard that shows transparency; nothing without a gradient.
class GradientPreviewView final : public QWidget {
public:
    explicit GradientPreviewView(QWidget* parent = nullptr);
    [[nodiscard]] const std::optional<qic::ColorGradient>& gradient() const { return m_gradient; }
    // Redraws.
    void setGradient(std::optional<qic::ColorGradient> gradient);
    [[nodiscard]] QSize sizeHint() const override { return {48, 256}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qic::ColorGradient> m_gradient;
};

class GradientDesignerWindowController final : public SharedWindowController,
                                               private qik::ui::ColorGradientEditorDelegate {
public:
    static constexpr std::string_view identifier = "com.quorvin-it.Corvalo.GradientDesignerWindow";

    GradientDesignerWindowController();
    ~GradientDesignerWindowController() override;
    [[nodiscard]] static GradientDesignerWindowController& shared();

    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    // Hands the gradient to the editor and the preview.
    void setGradient(const qic::ColorGradient& gradient);
    [[nodiscard]] const std::optional<qic::PixelBuffer<qic::PixelARGB8>>& originalGradientBuffer() const {
        return m_originalGradientBuffer;
    }

    // One refinement step. Without a target strip it presents the internal-inconsistency error
    // (9999); a render that fails is presented too; the gradient is then unchanged.
    void autoRefine();
    // Asks for a picture file and takes it.
    void chooseImage();
    // Fills the original and the target strip from the picture file; a file that cannot be
    // read is presented and leaves both as they were. Answers whether it took the file.
    bool takePictureFile(const std::filesystem::path& file);

    // Replaceable for tests: the file chooser (none when cancelled) and how errors are shown
    // (application-modal by default).
    std::function<std::optional<std::filesystem::path>()> choosePictureFile;
    std::function<void(std::exception_ptr)> presentError;

    // The window's views, once loaded.
    struct Ui {
        QLabel* originalImageView = nullptr;
        QLabel* originalGradientView = nullptr;
        GradientPreviewView* gradientPreviewView = nullptr;
        qik::ui::ColorGradientEditor* gradientEditor = nullptr;
        QPushButton* chooseImageButton = nullptr;
        QPushButton* autoRefineButton = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    [[nodiscard]] std::unique_ptr<QWidget> loadWindow() override;
    void windowDidLoad() override;

private:
    void colorGradientEditorDidChange(qik::ui::ColorGradientEditor& editor) override;
    void showOriginal(const qic::PixelBuffer<qic::PixelARGB8>& picture);

    qic::ColorGradient m_gradient;
    std::optional<qic::PixelBuffer<qic::PixelARGB8>> m_originalGradientBuffer;
    Ui m_ui;
};

} // namespace corvalo
