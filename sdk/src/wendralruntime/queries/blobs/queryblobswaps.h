#pragma once

#include "wendralruntime/blob/blobswapper.h"

namespace Ostra {

// The byte-order swaps of the records that every query blob may hold.
void SwapQueryTriangleBlob(BlobSwapper &swapper, u8 *record);
void SwapNavTagBlob(BlobSwapper &swapper, u8 *record);
// A spatialized point: its per-database records, its position and two words.
void SwapSpatializedPoint(BlobSwapper &swapper, u8 *record);
// The array of 0 or 1 output blob, its five arrays and every element.
void SwapQueryDynamicOutputBlobArray(BlobSwapper &swapper, u8 *header);
// One output blob held in place.
void SwapQueryDynamicOutputBlob(BlobSwapper &swapper, u8 *record);

} // namespace Ostra
