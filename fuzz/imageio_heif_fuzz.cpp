/*
 * Passes the HEIF decoder factory to the shared body, which also requests disparity data.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_heif) { return imageio::fuzz::run(imageio::makeHEIFDecoder, data, size); }
