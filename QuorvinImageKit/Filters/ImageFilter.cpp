#include "QuorvinImageKit/Filters/ImageFilter.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {

ImageFilter::~ImageFilter() {
    if (auto input = m_input.lock()) {
        input->removeImageConsumer(*this);
    }
}

void ImageFilter::setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    const auto current = m_input.lock();
    if (current == provider) {
        return;
    }
    broadcastOutputImageChange(current ? current->outputImageExtent() : cg::Rect::null());
    if (current) {
        current->removeImageConsumer(*this);
    }
    m_input = provider;
    if (provider) {
        provider->addImageConsumer(std::static_pointer_cast<qic::ImageConsumer>(shared_from_this()));
    }
    broadcastOutputImageChange(provider ? provider->outputImageExtent() : cg::Rect::null());
}

cg::Rect ImageFilter::outputImageExtent() const {
    const auto input = m_input.lock();
    return input ? input->outputImageExtent() : cg::Rect::null();
}

qic::Image ImageFilter::outputImage(const qic::RenderContext& context) const {
    const auto input = m_input.lock();
    if (!input) {
        return qic::Image::empty();
    }
    qic::Image filtered = applyFilter(input->outputImage(context));
    const auto mask = m_mask.lock();
    if (!mask) {
        return filtered;
    }
    const qic::Image maskImage = mask->outputImage(context);
    if (filtered.intent() == qic::Image::Intent::mask || maskImage.intent() != qic::Image::Intent::mask) {
        QTK_FATAL("Image filter wired with images of the wrong intent.");
    }
    return {qic::masked(filtered.ciImage(), maskImage.ciImage()), filtered.intent()};
}

void ImageFilter::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    const auto input = m_input.lock();
    if (!input) {
        return;
    }
    if (&sender == input.get()) {
        broadcastOutputImageChange(outputExtent(rect));
        return;
    }
    if (const auto mask = m_mask.lock(); mask && &sender == mask.get()) {
        broadcastOutputImageChange(outputExtent(rect.intersection(input->outputImageExtent())));
    }
}

} // namespace qik
