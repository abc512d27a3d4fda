// Precompiled header of the GUI targets.
#pragma once
#include "pch_core.h"
#include <QtGui>
#include <QtWidgets>
