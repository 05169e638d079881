// Defining a pattern from a page: the page's picture (its selection, when it has one, keeping
// the page's whole size with everything unselected transparent) becomes an RGB pattern of
// the page's depth, which a window-modal sheet shows with a name field. OK (result 1) adds
// it to the library's custom group under that name (empty allowed); Cancel adds nothing.
// Main thread.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <QDialog>

#include <memory>

class QLineEdit;

namespace qik {
class Page;
}

namespace qik::ui {

// The pattern of the page, fresh identifier, no name; none for a page without pixels. The
// errors of rendering pass through.
[[nodiscard]] std::shared_ptr<BitmapPattern> patternFromPage(const Page& page);

class DefinePatternDialog final : public QDialog {
public:
    DefinePatternDialog(std::shared_ptr<BitmapPattern> pattern, QWidget* parent);
    [[nodiscard]] const std::shared_ptr<BitmapPattern>& pattern() const { return m_pattern; }
    [[nodiscard]] QLineEdit* nameField() const { return m_name; }
    // Result 1 (OK) adds the pattern.
    void done(int result) override;

private:
    std::shared_ptr<BitmapPattern> m_pattern;
    QLineEdit* m_name = nullptr;
};

// Opens the sheet on the window for the page; answers it (none when the page has no pixels),
// deleted when it closes.
DefinePatternDialog* definePattern(QWidget* window, const Page& page);

} // namespace qik::ui
