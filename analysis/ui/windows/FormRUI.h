// The base of every analysis window: a child of its work space's scroll box with a frame of its
// own (a caption bar with the caption and the maximise and close buttons; it moves by the caption
// and resizes by its edges). While the user moves or resizes it, it snaps to its neighbours and
// to the work space's edges; the maximise toggle fills the work space. It reports to the main
// window through its closures, and declares what every analysis window provides: a picture of its
// content and the writing and reading of its layout. Main thread only.
#pragma once
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsWindowGeometry.h"
#include "TTList.h"

class QLabel;
class QPicture;
class QToolButton;

namespace lens {

class TClsLocals;
class TLensTreeView;
class TProgramConfig;
class TFormRUI;
struct TDAQData_Info;

// The Data Calculate closure: (statistics window or none, channels, end index, start index).
using TDataCalculate = std::function<void(TFormRUI*, TTList<TDAQData_Info*>*, int, int)>;

// What the main window hands a new window, as the window table says for its kind.
struct TWindowServices {
    TProgramConfig* Config = nullptr;
    TTList<TFormRUI*>* Windows = nullptr;
    TDataCalculate DataCalculate;
    TClsLocals* Locals = nullptr;
};

class TFormRUI : public QWidget {
    Q_OBJECT
public:
    // Window kinds as the windows read them.
    enum { wtSpread = 0, wtGraph = 1, wtAlarmSpread = 2, wtStatistic = 3 };

    // owner: the scroll box of a work space; the window lives inside its contents, in front of
    // its siblings.
    explicit TFormRUI(QScrollArea* owner);
    ~TFormRUI() override;

    // Where a window puts its controls, under the caption bar.
    QWidget* Client() const { return FClient; }
    QWidget* CaptionBar() const { return FCaption; }
    QToolButton* MaximiseButton() const { return FMaximiseButton; }
    QToolButton* CloseButton() const { return FCloseButton; }
    // The frame's caption bar height, the system's caption height.
    static int CaptionHeight();

    // The work space holding the window.
    QScrollArea* WorkSpace() const { return FBox; }
    // Moves the window into another work space, at the same place in its client area.
    void SetWorkSpace(QScrollArea* box);

    // Left, top, width and height in the work space's client coordinates (the scrolled-away part
    // of the work space lies at negative coordinates).
    QRect ClientGeometry() const;
    void SetClientGeometry(const QRect& rect);
    // A geometry the user's move or resize proposes: snapped, then taken.
    void ProposeGeometry(const QRect& rect);
    // Fills the work space less 5 pixels, or gives the window its former place back.
    void MaximiseToggle();
    bool Maximised() const { return FMaximise.Maximised; }
    // The work space's client rectangle, kept for snapping.
    void RefreshParentRect();

    // A picture of the window's content, or none (tables); the caller owns it.
    virtual std::unique_ptr<QPicture> GetPicture();
    // The window's layout and content list in its "UI" element of the project file.
    virtual void SaveLayout(pugi::xml_node ui);
    virtual void LoadLayout(pugi::xml_node ui, TLensTreeView* sourceTree, bool includeSources);
    // What the main window hands a new window: its section texts (the database grid also takes a
    // second list) and the services of its kind.
    virtual void setLocals(const TTList<std::string>& texts);
    virtual void setSecondLocals(const TTList<std::string>& texts);
    virtual void TakeServices(const TWindowServices& services);

    std::function<void(TFormRUI*)> OnPosChanged;  // after a move or a resize
    std::function<void(TFormRUI*)> OnWindowClose; // when the window closes
    std::function<void(int)> OnModified;          // its content or settings changed
    // What LoadLayout could not restore, one sentence each; the main window shows them once the
    // project has opened.
    std::vector<std::string> LayoutNotes;
    QRect ParentRect;
    int SnapDistance = lens::SnapDistance;
    int WindowType = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum TEdge : int { eNone = 0, eLeft = 1, eTop = 2, eRight = 4, eBottom = 8 };
    int EdgesAt(const QPoint& pos) const;
    void NotifyClosed();
    void WatchBox();

    QPointer<QScrollArea> FBox; // the work space may go before a window that lives outside it
    QWidget* FCaption = nullptr;
    QLabel* FTitle = nullptr;
    QToolButton* FMaximiseButton = nullptr;
    QToolButton* FCloseButton = nullptr;
    QWidget* FClient = nullptr;
    TMaximiseState FMaximise;
    // the user's move or resize in progress
    int FEdges = eNone;
    bool FMoving = false;
    QPoint FPressGlobal;
    QRect FPressRect;
    bool FClosedNotified = false;
};

} // namespace lens
