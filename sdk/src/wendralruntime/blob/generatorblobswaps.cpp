#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/blob/blobtypes.h"

// The byte-order swaps of the mesh generator's blobs: their top-level layouts. Offsets are bytes
// from the start of each record; every value is a 32-bit word unless said otherwise.

namespace Ostra {

namespace {
using S = BlobSwapper;

u8 *Bytes(void *blob) {
    return static_cast<u8 *>(blob);
}

template <u32 N> void WordRecord(S &s, u8 *p) {
    s.Words(p, N);
}

// The words of a tag, then its flags and colour bytes, never swapped.
void NavTagRecord(S &s, u8 *p) {
    s.ArrayOfWords(p);
    s.Bytes(p + 8, 4);
}

void WordAndWords(S &s, u8 *p) {
    s.Words(p, 1);
    s.ArrayOfWords(p + 4);
}

void TwoWordArrays(S &s, u8 *p) {
    s.ArrayOfWords(p);
    s.ArrayOfWords(p + 8);
}

// Two words, five words, then the header shared by the three cell results: two words, four boxes of
// six words and four words.
void CellResultHead(S &s, u8 *p) {
    s.Words(p, 6);
    s.Words(p + 24, 30);
}

// Three vertices, the tag, one word.
void InputTriangle(S &s, u8 *p) {
    s.Words(p, 9);
    NavTagRecord(s, p + 36);
    s.Words(p + 48, 1);
}

// The contour, the altitudes, the tag, two words.
void TagVolumeRecord(S &s, u8 *p) {
    s.Array(p, 12, &WordRecord<3>);
    s.Words(p + 8, 2);
    NavTagRecord(s, p + 16);
    s.Words(p + 28, 2);
}

// One word, a GUID left as it is, four words, the triangles.
void InputCell(S &s, u8 *p) {
    s.Words(p, 1);
    s.Bytes(p + 4, 16);
    s.Words(p + 20, 4);
    s.Array(p + 36, 52, &InputTriangle);
}

void NavRasterColumn(S &s, u8 *p) {
    s.Array(p, 44, &WordRecord<11>);
}

void Sector(S &s, u8 *p) {
    SwapFieldArrayRecord(s, p);
    s.Words(p + 32, 6);
    s.Array(p + 56, 8, &WordRecord<2>);
    s.Array(p + 64, 12, &WordRecord<3>);
    s.Array(p + 72, 36, &TagVolumeRecord);
    s.Array(p + 80, 8, &WordRecord<2>);
    s.Words(p + 88, 6);
    s.Array(p + 112, 12, &WordRecord<3>);
}

// A compound: its GUIDs (bytes, only the header swaps) and its stamp.
void GuidCompoundRecord(S &s, u8 *p) {
    u32 count;
    s.ArrayHeader(p, 16, count);
    s.Words(p + 8, 1);
}
} // namespace

void SwapEndianness(S &s, BoundaryGraphBlob &b) {
    u8 *p = Bytes(&b);
    CellResultHead(s, p);
    s.Array(p + 144, 52, &WordRecord<13>);
    s.Array(p + 152, 28, &WordRecord<7>);
    s.Array(p + 160, 20, &WordRecord<5>);
    s.Array(p + 168, 12, &WordAndWords);
    s.Array(p + 176, 12, &WordAndWords);
    s.Array(p + 184, 24, &WordRecord<6>);
    s.Array(p + 192, 20, &WordRecord<5>);
    s.Array(p + 200, 12, &WordAndWords);
}
void SwapEndianness(S &s, RasterCellBlob &b) {
    u8 *p = Bytes(&b);
    CellResultHead(s, p);
    s.Array(p + 144, 16, &TwoWordArrays);
    s.Array(p + 152, 12, &NavTagRecord);
}
void SwapEndianness(S &s, NavRasterCell &b) {
    u8 *p = Bytes(&b);
    CellResultHead(s, p);
    s.Array(p + 144, 8, &NavRasterColumn);
}
void SwapEndianness(S &s, InputCellBlob &b) {
    InputCell(s, Bytes(&b));
}
void SwapEndianness(S &s, ClientInputTagVolumeBlob &b) {
    TagVolumeRecord(s, Bytes(&b));
}
// Two words and a box, the cell indices, the cells.
void SwapEndianness(S &s, InputTileBlob &b) {
    u8 *p = Bytes(&b);
    s.Words(p, 8);
    s.ArrayOfWords(p + 32);
    s.Array(p + 40, 44, &InputCell);
}
// The field array, the default tag, three colours of four bytes.
void SwapEndianness(S &s, GeneratorParametersBlob &b) {
    u8 *p = Bytes(&b);
    SwapFieldArrayRecord(s, p);
    NavTagRecord(s, p + 32);
    s.Bytes(p + 44, 12);
}
void SwapEndianness(S &s, GeneratorSectorBlob &b) {
    Sector(s, Bytes(&b));
}
// Triangles, tag volumes, seed points.
void SwapEndianness(S &s, ClientInputChunk &b) {
    u8 *p = Bytes(&b);
    s.Array(p, 52, &InputTriangle);
    s.Array(p + 8, 36, &TagVolumeRecord);
    s.Array(p + 16, 12, &WordRecord<3>);
}
void SwapEndianness(S &s, ClientInputDescriptorBlob &b) {
    s.ArrayOfBytes(Bytes(&b));
}
void SwapEndianness(S &s, GeneratorSectorListBlob &b) {
    u8 *p = Bytes(&b);
    s.Array(p, 120, &Sector);
    s.Array(p + 8, 12, &GuidCompoundRecord);
}
void SwapEndianness(S &s, GeneratorRunOptionsBlob &b) {
    SwapFieldArrayRecord(s, Bytes(&b));
}
void SwapEndianness(S &s, ClientInputSectorDescriptorBlob &b) {
    SwapFieldArrayRecord(s, Bytes(&b));
}
void SwapEndianness(S &s, GeneratorAbstractGraphParametersBlob &b) {
    SwapFieldArrayRecord(s, Bytes(&b));
}

} // namespace Ostra
