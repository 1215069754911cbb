#include "wendralruntime/database/databasegenmetrics.h"

namespace Ostra {

void DatabaseGenMetrics::ComputeDerivedValues() {
    integerPrecisionInverse = 1.0f / integerPrecision;
    pixelSize = integerPrecision * 128.0f;
    cellSizeInCoord = i32(u32(cellSizeInPixel) << 7);
}

} // namespace Ostra
