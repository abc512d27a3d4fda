// Precompiled header of the GUI targets: the core header and the widgets most forms use.
#pragma once
#include "pch_core.h"
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
