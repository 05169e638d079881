/*
 * Runs the TIFF decoder through the shared body, at most eight images per input.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_tiff) { return imageio::fuzz::run(imageio::makeTIFFDecoder, data, size); }
