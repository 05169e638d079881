/*
 * Runs the WebP decoder through the shared body, decoding each visited frame twice.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_webp) { return imageio::fuzz::run(imageio::makeWebPDecoder, data, size); }
