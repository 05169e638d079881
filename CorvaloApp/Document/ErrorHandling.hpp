// The application's own errors: one domain, one builder from a numeric code that supplies
// the description, the recovery suggestion, the recovery options and the recovery attempter,
// so every command, dialog and window presents them the same way.
//
// Codes: 100–104 refuse to save a document in a format that cannot hold it, 105 and 106
// warn before overwriting a lossily imported or lossily saved document (all seven need the
// document as recovery attempter; 100–104 also its file type), 9999 an internal
// inconsistency the application reports instead of stopping, 10000 an unknown error, 10001
// a file that could not be opened (made by makeOpenError). Any other code gives the unknown
// error's text with the code kept. Main thread.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {
class ImageKitDocument;
}

namespace corvalo {

class ImageDocument;

struct ErrorConstants {
    static constexpr std::string_view domain = "com.quorvin-it.imagedocument.error";
    static constexpr int internalInconsistency = 9999;
    static constexpr int unknownError = 10000;
    static constexpr int openFailure = 10001;
};

// The address the internal-inconsistency suggestion asks people to write to.
inline constexpr std::string_view supportEmailAddress = "support@quorvin-it.com";

class DocumentError : public std::exception {
public:
    std::string domain{ErrorConstants::domain};
    int code = 0;
    std::string localizedDescription;
    std::optional<std::string> localizedRecoverySuggestion;
    std::vector<std::string> localizedRecoveryOptions;
    std::shared_ptr<ImageDocument> recoveryAttempter;

    [[nodiscard]] const char* what() const noexcept override { return localizedDescription.c_str(); }
};

// Never fails for codes other than 100 to 106; for those, a missing document, one that is
// not an ImageDocument or (100–104) one without a file type is the caller's programming
// error and ends the program ("Recovery attempter must be an ImageDocument.").
[[nodiscard]] DocumentError makeDocumentError(int code,
                                              const std::shared_ptr<qik::ImageKitDocument>& document = nullptr);

// A file that could not be opened: the sentence naming the file, and as its suggestion why
// (the reader's sentence, then what may help), never a code.
[[nodiscard]] DocumentError makeOpenError(const std::filesystem::path& file, std::exception_ptr reason);

// The sentence a dialog shows for an error of any of the application's and the engine's kinds.
[[nodiscard]] std::string errorSentence(std::exception_ptr error);

// Fills "%@" and "%i" placeholders in order.
[[nodiscard]] std::string formatLocalized(std::string_view format, const std::vector<std::string>& arguments);

} // namespace corvalo
