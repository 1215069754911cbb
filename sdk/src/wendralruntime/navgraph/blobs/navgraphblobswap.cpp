#include "wendralruntime/navgraph/blobs/navgraphblob.h"
#include "wendralruntime/queries/blobs/queryblobswaps.h"

namespace Ostra {

namespace {
using S = BlobSwapper;

void SwapVertex(S &s, u8 *p) {
    s.Words(p, 4); // the position and the NavTag index
    s.Halves(p + 16, 1);
    s.Bytes(p + 18, 2);
    s.ArrayOfHalves(p + 20);
    s.ArrayOfWords(p + 28);
}
} // namespace

void SwapEndianness(S &s, NavGraphBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 1);
    s.ArrayOfBytes(p + 4); // the name's characters stay as they are
    s.Array(p + 12, sizeof(NavGraphVertexBlob), &SwapVertex);
    s.Array(p + 20, sizeof(NavTag), &SwapNavTagBlob);
    s.Words(p + 28, 2);
}

} // namespace Ostra
