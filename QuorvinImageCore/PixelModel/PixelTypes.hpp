// The six pixel types in one include, with the interfaces each satisfies, and the table by
// which a colour model and a bit depth select a pixel type:
//
//   model        8 bits       16 bits       32 bits
//   RGB          PixelARGB8   PixelRGBA16   PixelRGBA32
//   monochrome   PixelGray8   PixelGray16   PixelGray32
#pragma once

#include "QuorvinImageCore/PixelModel/GrayPixel.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <type_traits>
#include <utility>

namespace qic {

static_assert(RGBAPixel<PixelARGB8> && Pixel8<PixelARGB8>);
static_assert(RGBAPixel<PixelRGBA16> && Pixel16<PixelRGBA16>);
static_assert(RGBAPixel<PixelRGBA32> && Pixel32<PixelRGBA32>);
static_assert(GrayPixel<PixelGray8> && Pixel8<PixelGray8>);
static_assert(GrayPixel<PixelGray16> && Pixel16<PixelGray16>);
static_assert(GrayPixel<PixelGray32> && Pixel32<PixelGray32>);

template <cg::ColorSpaceModel Model, int BitDepth>
struct PixelTypeSelection {};
template <>
struct PixelTypeSelection<cg::ColorSpaceModel::rgb, 8> : std::type_identity<PixelARGB8> {};
template <>
struct PixelTypeSelection<cg::ColorSpaceModel::rgb, 16> : std::type_identity<PixelRGBA16> {};
template <>
struct PixelTypeSelection<cg::ColorSpaceModel::rgb, 32> : std::type_identity<PixelRGBA32> {};
template <>
struct PixelTypeSelection<cg::ColorSpaceModel::monochrome, 8> : std::type_identity<PixelGray8> {};
template <>
struct PixelTypeSelection<cg::ColorSpaceModel::monochrome, 16> : std::type_identity<PixelGray16> {};
template <>
struct PixelTypeSelection<cg::ColorSpaceModel::monochrome, 32> : std::type_identity<PixelGray32> {};

template <cg::ColorSpaceModel Model, int BitDepth>
using PixelTypeFor = typename PixelTypeSelection<Model, BitDepth>::type;

// Calls `f(std::type_identity<P>{})` with the pixel type of a model and bit depth, once, so
// that pixel loops are instantiated per type. Returns false, calling nothing, for a model
// other than RGB and monochrome or a depth other than 8, 16 and 32.
template <typename F>
bool visitPixelType(cg::ColorSpaceModel model, int bitDepth, F&& f) {
    const auto select = [&]<cg::ColorSpaceModel M>() {
        switch (bitDepth) {
        case 8:
            std::forward<F>(f)(std::type_identity<PixelTypeFor<M, 8>>{});
            return true;
        case 16:
            std::forward<F>(f)(std::type_identity<PixelTypeFor<M, 16>>{});
            return true;
        case 32:
            std::forward<F>(f)(std::type_identity<PixelTypeFor<M, 32>>{});
            return true;
        default:
            return false;
        }
    };
    switch (model) {
    case cg::ColorSpaceModel::rgb:
        return select.template operator()<cg::ColorSpaceModel::rgb>();
    case cg::ColorSpaceModel::monochrome:
        return select.template operator()<cg::ColorSpaceModel::monochrome>();
    default:
        return false;
    }
}

// Calls `f(std::type_identity<P>{})` for each of the six pixel types in turn (RGB 8, 16, 32,
// then grey 8, 16, 32) until it returns true; whether one did.
template <typename F>
bool forEachPixelType(F&& f) {
    return f(std::type_identity<PixelARGB8>{}) || f(std::type_identity<PixelRGBA16>{}) ||
           f(std::type_identity<PixelRGBA32>{}) || f(std::type_identity<PixelGray8>{}) ||
           f(std::type_identity<PixelGray16>{}) || f(std::type_identity<PixelGray32>{});
}

} // namespace qic
