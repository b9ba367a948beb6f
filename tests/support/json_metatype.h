#pragma once
// The JSON value as a test table's column or a signal spy's argument, declared
// once in the tests' precompiled header: in a unity batch a file's own
// declaration would come after another file's use of the type. Not in the core
// header: there the declaration drags the value's conversions into platform
// headers that hold incomplete types.
#include "core/json.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Json)
