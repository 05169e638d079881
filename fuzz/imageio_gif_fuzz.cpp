/*
 * Runs the GIF decoder through the shared body, first eight frames at most.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_gif) { return imageio::fuzz::run(imageio::makeGIFDecoder, data, size); }
