// The base of the motion function windows: the attached device and the four operations the main
// window calls on every function window.
#pragma once
#include <QString>
#include <QWidget>
#include <string>

#include "TTList.h"

class TMotionBase;

class TFormVXFunc : public QWidget {
public:
    // The window paints its own dark ground, with light text on it: docked into the host's dark
    // site, text in the usual dark colour would not be readable.
    explicit TFormVXFunc(QWidget* parent = nullptr);
    using QWidget::show;

    virtual void setMotionBase(TMotionBase* device) { FDevice = device; }
    virtual void activate(bool active) {}
    virtual void show(bool visible) {}
    virtual void setLocals(const TTList<std::string>* texts, const QString& fontName) {}
    // Refreshes the window from its device (the main window's update closure).
    virtual void Update() {}

    TMotionBase* Device() const { return FDevice; }
    // The main window's UI state.
    const int32_t* UIState = nullptr;

protected:
    // Text n of the list, or empty.
    static QString Entry(const TTList<std::string>* texts, int n);
    TMotionBase* FDevice = nullptr;
};
