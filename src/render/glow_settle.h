// Private to the rasteriser (src/render): the files that apply kernels
// outside glow_line, or read the image while a batch may be open, call
// settle_glow first. No other module includes this header; .ci/run checks it.
#pragma once

// Draws the line held back by an open batch, if any. Every kernel applied
// outside glow_line, and whatever reads the image while a batch may be open
// (the snapshot), calls it first.
void settle_glow();
