// The base window of the run-time views (graph and grid): a child window inside a control of the
// host, with a caption bar of its own, snapping to its sibling view windows and to the parent's
// edges while it is moved, a maximise that fills the parent, and a remembered normal position for
// minimise and restore. Main thread only.
#pragma once
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QToolButton;

class TFormRUI : public QWidget {
    Q_OBJECT
    // The host reads and calls these by name: it does not link this class.
    Q_PROPERTY(bool Minimized MEMBER Minimized)
public:
    // System command words of the caption bar and the host.
    enum : int { scMaximize = 0xF030, scMaximizeCaption = 0xF032, scMinimize = 0xF020, scRestore = 0xF120 };
    static constexpr const char* WindowClassName = "TFormRui";

    // Placed in owner (the host's control), and shown, when an owner is given.
    explicit TFormRUI(QWidget* owner);
    ~TFormRUI() override;

    // The view's title, as the host labels it.
    virtual std::string GetRuiCaption() const = 0;
    // The first title becomes the caption and the default caption; later titles replace the caption
    // only while the user has not renamed the window.
    virtual void SetRuiCaption(const std::string& title);

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // Maximise (both words), minimise and restore, as the caption bar sends them.
    Q_INVOKABLE void SysCommand(int command);
    // The top-left a proposed position becomes after snapping; the size never changes.
    QPoint SnapPosition(QPoint proposed, QSize size) const;
    // Moves and sizes the window as a drag of its frame does (the position snapped).
    void SetBoundsSnapped(const QRect& bounds);
    // Takes the parent's client rectangle; snapping works once it has been taken.
    void CaptureParentRect();

    // Client alignment: the window always fills its parent, without caption bar and frame.
    void SetClientAlign(bool on);
    bool ClientAlign() const { return clientAlign; }
    // The caption bar and the frame are shown (not in client alignment).
    void SetBorderless(bool on);
    bool Borderless() const { return borderless; }
    // The area below the caption bar where a view puts its controls.
    QWidget* ClientArea() const { return client; }

    bool FillParent = false; // the window fills its parent (maximised)
    bool Minimized = false;
    const int32_t SnapDistance = 10;
    QRect RestoreRect; // bounds before the last maximise or minimise
    int32_t TabIndex = 0;
    bool ParentRectCaptured = false;
    bool ClassNameSet = false;
    bool CaptionSet = false;
    std::string DefaultCaption;
    std::function<void(TFormRUI* sender)> OnPosChanged;
    QRect ParentRect;    // the parent's client rectangle as last taken
    int32_t RunMode = 0; // 2 docked in a design host, 3 graph only

signals:
    // The window moved or changed its size (the host's view-moved handler listens).
    void PosChanged(QWidget* window);

protected:
    // The user pressed the caption bar or the frame.
    virtual void FramePressed() {}
    // The user moved, sized, maximised, minimised or restored the window.
    virtual void BoundsChangedByUser() {}
    // A derived window builds its controls in its constructor, after this base has shown itself, and
    // calls this at its end: the controls are shown at once (not by the next event loop round).
    void ShowBuiltControls();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The caption bar's mouse handling: drags move the window, a double click maximises.
    void CaptionPressed(QPoint globalPos);
    void CaptionMoved(QPoint globalPos);

private:
    friend class TRuiCaptionBar;
    void WatchParent();
    void UpdateFrame();
    int ResizeEdges(QPoint pos) const;

    QWidget* caption = nullptr;
    QLabel* captionText = nullptr;
    QToolButton* btnMaximize = nullptr;
    QToolButton* btnClose = nullptr;
    QWidget* client = nullptr;
    QWidget* watchedParent = nullptr;
    bool clientAlign = false;
    bool borderless = false;
    QPoint dragOffset;
    bool dragging = false;
    bool dragMoved = false;
    int resizing = 0; // edges being dragged: 1 right, 2 bottom
    QPoint resizeStart;
    QRect resizeBounds;
    int normalHeight = 0; // of the body while minimised
};
