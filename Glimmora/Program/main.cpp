// glimmora: the previews of native documents.
//   glimmora -s SIZE INPUT OUTPUT   writes the preview as a PNG whose longer side is SIZE (the
//                                   desktop's thumbnailer entry); no application object, no
//                                   display, and nothing written but OUTPUT
//   glimmora FILE                   shows the preview in a window
// An error is one plain sentence on standard error naming the file (no internal codes), and
// a non-zero exit; a thumbnail that fails leaves no OUTPUT behind. Files other than native
// documents (which the thumbnailer entry alone claims) are refused in the same way.
#include "Glimmora/Rendering/PreviewRenderer.hpp"
#include "Glimmora/UI/PreviewViewController.hpp"

#include <QApplication>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage = "usage: glimmora -s SIZE INPUT OUTPUT | glimmora FILE\n";

int report(const std::exception_ptr& error, const char* input, const char* output = "") {
    std::fprintf(stderr, "glimmora: %s\n", glimmora::userMessage(error, input, output).c_str());
    return 1;
}

int usage() {
    std::fputs(kUsage.data(), stderr);
    return 2;
}

int thumbnail(std::string_view sizeText, const char* input, const char* output) {
    unsigned int size = 0;
    const auto [end, status] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (status != std::errc() || end != sizeText.data() + sizeText.size() || size == 0 ||
        size > glimmora::PreviewRenderer::maximumSide) {
        std::fprintf(stderr, "glimmora: the size must be a whole number from 1 to %u\n",
                     glimmora::PreviewRenderer::maximumSide);
        return 2;
    }
    try {
        const auto image = glimmora::PreviewRenderer::renderFile(input, size);
        glimmora::writeFileInPlace(output, glimmora::pngData(image));
    } catch (...) {
        return report(std::current_exception(), input, output);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "-s") == 0) {
        return thumbnail(argv[2], argv[3], argv[4]);
    }
    if (argc != 2 || argv[1][0] == '-') {
        return usage();
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Glimmora");
    const auto opened = glimmora::openPreviewWindow(argv[1]);
    if (!opened.window) {
        return report(opened.exception, argv[1]);
    }
    return QApplication::exec();
}
