// The picture transition of the start-up splash: the picture is revealed over a background
// picture, frame by frame on a main-thread timer, in one of a few patterns. Each new frame is
// handed to the owner, which shapes the window after it.
#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

class TTransitionView : public QWidget {
public:
    static constexpr int Steps = 36;   // frames of one run
    static constexpr int FrameMs = 16; // time between frames
    static constexpr int PatternCount = 7;

    explicit TTransitionView(QWidget* parent);

    void SetPicture(const QImage& picture);
    void SetBackground(const QImage& background);
    // Styles 1 to 127 map onto the patterns.
    void SetStyle(int style) { FStyle = style; }
    int Style() const { return FStyle; }
    // Starts a run from the first frame; the finished picture stays.
    void Execute();
    bool Running() const { return FTimer.isActive(); }
    const QImage& Frame() const { return FFrame; }

    std::function<void()> OnStart;
    std::function<void(int percent)> OnProgress;
    std::function<void(const QImage& frame)> OnAfterNewFrame;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void NextFrame();
    void RenderFrame(double fraction);

    QImage FPicture;
    QImage FBackground;
    QImage FFrame;
    int FStyle = 1;
    int FStep = 0;
    QTimer FTimer;
};
