// Reads arbitrary bytes as a contour preset file (.shc). Reading must end in a PSD error or
// a list of valid contours, never crash; a list read writes a file that reads back to the
// same curves.
#include "FuzzTarget.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

QV_FUZZ_TARGET(fuzz_contour_file) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::optional<std::vector<qik::CurvesData>> contours;
    try {
        contours = qik::CurvesData::contours(bytes);
    } catch (const qio::PSDError&) {
    }
    if (!contours || contours->empty()) {
        return 0;
    }
    for (const auto& contour : *contours) {
        if (!qik::CurvesData::areValidControlPoints(contour.grayControlPoints())) {
            std::abort();
        }
    }
    const auto reread = qik::CurvesData::contours(qik::CurvesData::contourFileData(*contours));
    if (reread.size() != contours->size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < reread.size(); ++i) {
        if (reread[i].grayControlPoints() != (*contours)[i].grayControlPoints()) {
            std::abort();
        }
    }
    return 0;
}
