// The coding context of documents: handed to keyed coders and to the layered-file import
// in their user information under codingContextKey, so that nested model objects find the
// page being read, the document's patterns and the reading permissions. A plain record,
// shared by the coder and its caller; one thread at a time.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace qik {

class CanvasPage;
class Pattern;

// The patterns of a document by identifier: what pattern fills are written against and
// read back from.
using PatternTable = std::map<std::string, std::shared_ptr<Pattern>, std::less<>>;

struct PageContainerCodingContext {
    static constexpr std::string_view codingContextKey = "com.quorvin-it.QuorvinImageKit.PageContainer.CodingContext";

    // The page being read, as what it holds sees it.
    std::shared_ptr<CanvasPage> page;
    PatternTable patterns;
    // Write patterns whole instead of by identifier.
    bool encodeSelfContained = false;
    // Shaped gradients may be read.
    bool allowDecodingShapedGradients = false;

    // The context a coder carries, or null.
    [[nodiscard]] static std::shared_ptr<PageContainerCodingContext> in(const fnd::UserInfo& userInfo) {
        return fnd::userInfoObject<PageContainerCodingContext>(userInfo, codingContextKey);
    }
};

} // namespace qik
