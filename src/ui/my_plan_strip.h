#pragma once
// The employee's monthly plan strip lives with the other progress views.

#include "ui/goal.h"
