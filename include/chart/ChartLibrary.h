// The chart library's header. It includes the whole print-support module, and with it every Qt
// widget, GUI and core header, through one module header; the chart needs only its printer
// classes and the widget base. Defining that module header's guard first leaves the rest out.
#pragma once
#include <QtPrintSupport/qprintengine.h>
#include <QtPrintSupport/qprinter.h>
#include <QtWidgets/QWidget>
#ifndef QT_QTPRINTSUPPORT_MODULE_H
#define QT_QTPRINTSUPPORT_MODULE_H
#endif
#include <qcustomplot.h>
