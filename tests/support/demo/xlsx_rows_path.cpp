// The workbook writer's place is known only to the build folder that made it.
// It stands in this file alone, so that every other object of the test
// support is the same in every build folder and can come from the cache.
#include "support/demo/demo.h"

namespace support::demo {

QString xlsxRowsProgram() { return QStringLiteral(ZELMORA_XLSX_ROWS); }

} // namespace support::demo
