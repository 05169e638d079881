/*
 * Runs the BMP decoder through the shared body, up to eight images.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_bmp) { return imageio::fuzz::run(imageio::makeBMPDecoder, data, size); }
