/*
 * Decodes the input as PNG through the shared body, whatever its signature says.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_png) { return imageio::fuzz::run(imageio::makePNGDecoder, data, size); }
