// ColorSpaceIndicator: the small icon of the view options bar that stands for the page's
// colour space, faded for a page without colour management. Dragging it out more than 3
// points offers the space's ICC profile as a promised file, "<space name>.icc", written
// into a fresh temporary folder when the target asks for it; the space is the one current
// when the drag started. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <stdexcept>

class QDrag;

namespace corvalo {

class ColorSpaceIndicator final : public QWidget {
public:
    // The profile is gone: no space, or one without ICC data.
    class RuntimeError : public std::runtime_error {
    public:
        RuntimeError() : std::runtime_error("The color space is unavailable.") {}
    };

    // Moves of at most this many points in x and in y start no drag.
    static constexpr int dragThreshold = 3;
    // The promised file's type.
    inline static const QString profileFileType = QStringLiteral("application/vnd.iccprofile");

    explicit ColorSpaceIndicator(QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<cg::ColorSpace>& colorSpace() const { return m_colorSpace; }
    void setColorSpace(std::optional<cg::ColorSpace> space);
    // 1 for a managed space, 0.5 without one or for device RGB.
    [[nodiscard]] double iconOpacity() const;
    // "<name>.icc", or "Color Profile.icc" for a space without a name.
    [[nodiscard]] static QString profileFileName(const std::optional<cg::ColorSpace>& space);
    // Writes the space's ICC profile to a new file; never overwrites one. Throws
    // RuntimeError without a profile, std::runtime_error when the file cannot be made.
    static void writeProfile(const std::optional<cg::ColorSpace>& space, const QString& path);

    // Runs a drag that has started (QDrag::exec by default); tests replace it.
    void setDragRunner(std::function<void(QDrag&)> runner) { m_runDrag = std::move(runner); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();

    std::optional<cg::ColorSpace> m_colorSpace;
    std::optional<QPoint> m_pressedAt;
    std::function<void(QDrag&)> m_runDrag;
};

} // namespace corvalo
