// The print module's one export.
#include "ui/print/print_engine.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT pdf_print::Engine* zelmora_print_engine() { return pdf_print::newSystemEngine().release(); }
