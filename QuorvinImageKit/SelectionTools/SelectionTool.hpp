// SelectionTool: the base of the selection tools. So far it holds only what the page's
// selection movers read of it: the page it works on (weak, as a tool never keeps a page
// alive). Main thread only.
#pragma once

#include <memory>

namespace qik {

class Page;

class SelectionTool {
public:
    [[nodiscard]] static std::shared_ptr<SelectionTool> make(const std::shared_ptr<Page>& page) {
        return std::shared_ptr<SelectionTool>(new SelectionTool(page));
    }
    virtual ~SelectionTool() = default;
    SelectionTool(const SelectionTool&) = delete;
    SelectionTool& operator=(const SelectionTool&) = delete;

    [[nodiscard]] std::shared_ptr<Page> page() const { return m_page.lock(); }
    void setPage(const std::shared_ptr<Page>& page) { m_page = page; }

protected:
    explicit SelectionTool(const std::shared_ptr<Page>& page) : m_page(page) {}

private:
    std::weak_ptr<Page> m_page;
};

} // namespace qik
