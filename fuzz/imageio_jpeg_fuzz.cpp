/*
 * Passes the JPEG decoder factory to the shared body, which absorbs ImageIOError alone.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_jpeg) { return imageio::fuzz::run(imageio::makeJPEGDecoder, data, size); }
