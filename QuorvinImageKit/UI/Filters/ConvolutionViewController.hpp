// ConvolutionViewController: the settings pane of the Convolution filter. A 5 × 5 grid of
// number fields w1…w25 (field k shows weight k − 1, row by row) follows every keystroke into
// the filter's kernel; the scale and offset are the plain pane's controls of the filter's
// declared parameters. Import and Export run window-modal file panels for kernel files
// (".kernel") and show a refused or unwritable file as a window-modal message; the filter
// keeps its values then. The pane keeps no copy of the kernel: the filter's setters register
// undo and refresh the pane. Registered under "ConvolutionFilter" by
// registerConvolutionFilterPane(). Main thread.
#pragma once

#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <array>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;

namespace qik::ui {

class ConvolutionViewController final : public FilterViewController {
    Q_OBJECT

public:
    struct Ui {
        QPushButton* importButton = nullptr;
        QPushButton* exportButton = nullptr;
        // The panel and the message last opened, while they are open.
        QPointer<QFileDialog> presentedPanel;
        QPointer<QMessageBox> presentedMessage;
        // Fields 1…25 of the kernel.
        std::array<QLineEdit*, ConvolutionFilter::weightCount> weightFields{};
    };
    ConvolutionViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    [[nodiscard]] std::shared_ptr<ConvolutionFilter> convolutionFilter() const;
    void update() override;

    // Window-modal open / save panel for kernel files; without a window nothing happens.
    void importFromFile();
    void exportToFile();
    // The chosen file read into the filter (a name without the kernel files' extension is
    // refused as not supported), or written from it; a failure is shown as a window-modal
    // message. True when it succeeded.
    bool importFile(const QString& path);
    bool exportFile(const QString& path);

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    void weightEdited(int k, const QString& text);
    void presentSheet(const QString& text);
    [[nodiscard]] QWidget* hostWindow() const;
};

void registerConvolutionFilterPane();

} // namespace qik::ui
