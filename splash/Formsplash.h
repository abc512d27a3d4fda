// The splash and about window: the about box (mode 0, modal), the start-up splash with a picture
// transition (mode 1) and the start-up splash with a loading line (mode 2).
#pragma once
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRegion>
#include <optional>

#include "ClsWindowDrag.h"

class QIODevice;
class QPropertyAnimation;
class TPictureView;
class TTransitionView;

class TfrmSplash : public QDialog {
    Q_OBJECT
    // The window's outline and its opacity while it fades; applied to the window where the platform
    // shapes windows and blends them.
    Q_PROPERTY(QRegion outline READ Outline)
    Q_PROPERTY(double fadeLevel READ FadeLevel WRITE SetFadeLevel)
public:
    enum { ClientWidth = 570, ClientHeight = 320 };

    // mode and picture stream are kept before the form is built; the stream is read at once.
    TfrmSplash(QWidget* owner, int mode, QIODevice* picture);
    ~TfrmSplash() override;

    // The first text on the picture; with secondPicture the second alternative picture first.
    void DrawSplashTexts(const QString& firstText, bool secondPicture);
    // The loading line on a copy of the base picture, shown at once.
    void DrawLoadingText(const QString& text);
    void CreateTransition();
    void StartTransition();
    // Fades out in FadeMs and deletes the form afterwards.
    void FadeOutAndFree();

    int Mode() const { return FMode; }
    bool Fading() const { return FFade != nullptr; }
    const QRegion& Outline() const { return FOutline; }
    double FadeLevel() const { return FFadeLevel; }
    void SetFadeLevel(double level);

    static constexpr int FadeMs = 500;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate();
    void Image1DblClick();
    void Image1MouseDown(QMouseEvent* e);
    void Image1MouseMove(QMouseEvent* e);
    void Image1MouseUp(QMouseEvent* e);
    void OnTransitionProgress(int percent);
    void OnAfterNewFrame(const QImage& frame);
    QFont SplashFont() const;

    QWidget* pnlBtm = nullptr;              // owned by the form
    TPictureView* Image1 = nullptr;         // inside pnlBtm
    QList<QImage> LMDBitmapList1;           // the two alternative pictures
    TTransitionView* FTransition = nullptr; // mode 1; owned by the form
    TPictureView* FWaterImage = nullptr;    // modes 0 and 2; owned by the form
    int FMode = 0;
    QIODevice* FPicture = nullptr;      // the caller's; read once in FormCreate
    std::optional<QImage> FBasePicture; // the picture with the first text
    bool FSecondPicture = false;
    QPropertyAnimation* FFade = nullptr; // owned by the form
    TWindowDrag FDrag;                   // the borderless window is moved with the mouse
    QRegion FOutline;
    double FFadeLevel = 1.0;
};
