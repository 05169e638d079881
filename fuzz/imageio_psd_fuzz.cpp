/*
 * Exercises the PSD image decoder through the shared body, without building document layers.
 */
#include "FuzzTarget.hpp"
#include "imageio_fuzz.hpp"

QV_FUZZ_TARGET(fuzz_imageio_psd) { return imageio::fuzz::run(imageio::makePSDDecoder, data, size); }
