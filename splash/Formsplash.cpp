/*
 * Runs one frameless 570 by 320 dialog in three modes. Image1 holds the current picture: the
 * constructor fills it and DrawSplashTexts writes on it. The view the user sees then takes a copy,
 * in CreateTransition for mode 1 and in the first showEvent for modes 0 and 2, so the texts must
 * be drawn before that. DrawLoadingText needs both the base picture kept by DrawSplashTexts and
 * the view made by showEvent. FadeOutAndFree ends with the form deleting itself.
 */
#include "Formsplash.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QScreen>

#include "Bitmaprgn.h"
#include "PictureView.h"
#include "TransitionView.h"

namespace {

const QColor TextColour(0x86, 0x82, 0x8B); // the version and loading lines
const QColor HintColour(0xA1, 0x9C, 0x9D); // the about box's hint
constexpr QRgb Fuchsia = 0xFF00FF;         // the transition's background, cut out of the window
const char* const HintText = "ESC or Double Click";

QImage Resource(const char* name) {
    return QImage(QString(":/QVsplash/") + name).convertToFormat(QImage::Format_RGB888);
}

// The picture on a canvas of the client size, centred on black.
QImage OnCanvas(const QImage& picture) {
    if (picture.size() == QSize(TfrmSplash::ClientWidth, TfrmSplash::ClientHeight))
        return picture.convertToFormat(QImage::Format_RGB888);
    QImage canvas(TfrmSplash::ClientWidth, TfrmSplash::ClientHeight, QImage::Format_RGB888);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // Nothing is scaled: a 600 by 300 picture is drawn at x = -15, y = 10, so it loses 15 pixels
    // at the left and right and gets black bands of 10 above and below.
    painter.drawImage((canvas.width() - picture.width()) / 2, (canvas.height() - picture.height()) / 2,
                      picture);
    return canvas;
}

// Whether the platform gives windows an outline and an opacity (the test platforms do not).
bool PlatformComposes() {
    const QString name = QGuiApplication::platformName();
    return name != "offscreen" && name != "minimal";
}

int RandomStyle() {
    // bounded(127) yields 0 to 126, so the style is 1 to 127 and never 0.
    return QRandomGenerator::global()->bounded(127) + 1;
}

} // namespace

TfrmSplash::TfrmSplash(QWidget* owner, int mode, QIODevice* picture)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint), FMode(mode), FPicture(picture) {
    setObjectName("frmSplash");
    setWindowTitle("About");
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent does not
    // run here, before pnlBtm and Image1 exist.
    setFixedSize(ClientWidth, ClientHeight);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(11);
    setFont(tahoma);

    pnlBtm = new QWidget(this);
    pnlBtm->setObjectName("pnlBtm");
    pnlBtm->setGeometry(rect());
    pnlBtm->setPalette(black);
    pnlBtm->setAutoFillBackground(true);
    Image1 = new TPictureView(pnlBtm);
    Image1->setObjectName("Image1");
    Image1->setGeometry(pnlBtm->rect());
    Image1->SetPicture(Resource("Splash.png"));
    Image1->OnDblClick = [this] { Image1DblClick(); };
    Image1->OnMouseDown = [this](QMouseEvent* e) { Image1MouseDown(e); };
    LMDBitmapList1 = {Resource("SplashAlt1.png"), Resource("SplashAlt2.png")};
    FormCreate();
}

TfrmSplash::~TfrmSplash() {
    // FormDestroy: the transition, the water image and the base picture go with the form.
    FTransition = nullptr;
    // Clearing the pointers deletes nothing; both views are child widgets, which the QWidget base
    // destructor frees afterwards.
    FWaterImage = nullptr;
    FBasePicture.reset();
}

// Each early return keeps the built-in picture, also for a sequential device, whose seek fails.
// The device is neither closed nor freed here.
void TfrmSplash::FormCreate() {
    FTransition = nullptr;
    FWaterImage = nullptr;
    if (!FPicture)
        return;
    // A stream that does not hold a picture leaves the built-in one.
    if (!FPicture->isOpen() || !FPicture->seek(0))
        return;
    const QImage loaded = QImage::fromData(FPicture->readAll());
    if (!loaded.isNull())
        Image1->SetPicture(OnCanvas(loaded));
}

QFont TfrmSplash::SplashFont() const {
    static const QString face =
        QFontDatabase::hasFamily("Malgun Gothic") ? QString("Malgun Gothic") : QString("Noto Sans CJK KR");
    QFont font(face);
    font.setPixelSize(14);
    return font;
}

void TfrmSplash::DrawSplashTexts(const QString& firstText, bool secondPicture) {
    FSecondPicture = secondPicture;
    // With secondPicture the alternative wins even over a picture read from the stream. Painting
    // detaches this copy, so the image in LMDBitmapList1 stays without text.
    QImage picture = FSecondPicture && LMDBitmapList1.size() > 1 ? LMDBitmapList1[1] : Image1->Picture();
    {
        // The inner scope ends this painter, because an image takes one painter at a time and mode
        // 0 starts another below.
        QPainter painter(&picture);
        painter.setFont(SplashFont());
        painter.setPen(TextColour);
        // QRect takes both corners as inclusive, hence the -1: at width 570 the line spans x 250
        // to 545 and y 17 to 35, which is 296 by 19 pixels.
        const QRect line(QPoint(250, 17), QPoint(Image1->width() - 24 - 1, 36 - 1));
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, firstText);
    }
    // Kept from the first call only, and before the hint is drawn, so a later call does not change
    // the base.
    if (!FBasePicture)
        FBasePicture = picture;
    if (FMode == 0) {
        QPainter painter(&picture);
        painter.setFont(SplashFont());
        painter.setPen(HintColour);
        const QRect hint(QPoint(190, 240), QPoint(378 - 1, 260 - 1));
        painter.drawText(hint, Qt::AlignCenter | Qt::TextSingleLine, HintText);
    }
    Image1->SetPicture(picture);
}

void TfrmSplash::DrawLoadingText(const QString& text) {
    if (FMode != 2 || !FBasePicture || !FWaterImage)
        return;
    // Starting from the base each time keeps an earlier loading text from showing under the new
    // one.
    QImage picture = *FBasePicture;
    {
        QPainter painter(&picture);
        painter.setFont(SplashFont());
        painter.setPen(TextColour);
        const QRect line(QPoint(24, 236), QPoint(Image1->width() - 24 - 1, 255 - 1));
        painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    FWaterImage->SetPicture(picture);
    FWaterImage->repaint();
    // The caller keeps the main thread busy between its lines: the window is brought up to date
    // here. Input waits for the caller's own loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::CreateTransition() {
    FTransition = new TTransitionView(this);
    FTransition->setObjectName("PicShow");
    FTransition->setGeometry(rect());
    FTransition->SetPicture(Image1->Picture());
    QImage background(size(), QImage::Format_RGB888);
    background.fill(QColor::fromRgb(Fuchsia));
    FTransition->SetBackground(background);
    QPalette colour = palette();
    colour.setColor(QPalette::Window, background.pixelColor(0, 0));
    setPalette(colour);
    FTransition->SetStyle(RandomStyle());
    FTransition->OnProgress = [this](int percent) { OnTransitionProgress(percent); };
    FTransition->OnAfterNewFrame = [this](const QImage& frame) { OnAfterNewFrame(frame); };
    FTransition->OnStart = [] {};
}

void TfrmSplash::StartTransition() {
    if (FTransition)
        FTransition->Execute();
}

void TfrmSplash::OnTransitionProgress(int percent) {
    if (percent >= 100)
        FTransition->SetStyle(RandomStyle()); // the finished picture stays
}

void TfrmSplash::OnAfterNewFrame(const QImage& frame) {
    // Fuchsia is compared only for 32-bit frames; for 8, 16 or 24 bits CreateBitmapRgn takes the
    // frame's top-left pixel as the transparent value.
    const QRegion outline = Bitmaprgn::CreateBitmapRgn(frame, Fuchsia);
    if (outline.isEmpty()) // an empty mask would show the whole window
        return;
    // Stored even where no mask is set, so the outline property can be read on any platform.
    FOutline = outline;
    if (PlatformComposes())
        setMask(outline);
}

void TfrmSplash::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    if (FMode == 1) {
        pnlBtm->hide();
        if (FTransition)
            FTransition->show();
        return;
    }
    if (FWaterImage)
        return;
    Image1->hide();
    FWaterImage = new TPictureView(pnlBtm);
    FWaterImage->setObjectName("WaterImage");
    FWaterImage->setGeometry(Image1->geometry());
    FWaterImage->OnDblClick = [this] { Image1DblClick(); };
    FWaterImage->OnMouseDown = [this](QMouseEvent* m) { Image1MouseDown(m); };
    FWaterImage->OnMouseMove = [this](QMouseEvent* m) { Image1MouseMove(m); };
    FWaterImage->OnMouseUp = [this](QMouseEvent* m) { Image1MouseUp(m); };
    FWaterImage->SetPicture(Image1->Picture());
    // A child added while its parent is already visible stays hidden until it is shown explicitly.
    FWaterImage->show();
    pnlBtm->show();
}

void TfrmSplash::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    pnlBtm->setGeometry(rect());
    Image1->setGeometry(0, 0, pnlBtm->width(), pnlBtm->height());
}

void TfrmSplash::keyPressEvent(QKeyEvent* e) {
    const bool closeKey =
        e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (FMode == 0 && closeKey)
        accept();
    e->accept(); // other modes: keys do nothing (no Escape rejecting the splash)
}

void TfrmSplash::Image1DblClick() {
    if (FMode == 0)
        accept();
}

void TfrmSplash::Image1MouseDown(QMouseEvent* e) {
    FDrag.Press(this, e);
}

void TfrmSplash::Image1MouseMove(QMouseEvent* e) {
    FDrag.Move(e);
}

void TfrmSplash::Image1MouseUp(QMouseEvent*) {
    FDrag.Release();
}

void TfrmSplash::FadeOutAndFree() {
    // A second call must not start another fade; FFade stays set until the form is gone.
    if (FFade)
        return;
    // The animation writes the fadeLevel property by name, so its steps go through SetFadeLevel,
    // and it advances only while an event loop runs. Starting from 1.0, the level is about 0.5
    // after 250 of the 500 ms.
    FFade = new QPropertyAnimation(this, "fadeLevel", this);
    FFade->setDuration(FadeMs);
    FFade->setStartValue(FFadeLevel);
    FFade->setEndValue(0.0);
    // The form is freed with deleteLater, not delete, because this handler runs inside a signal of
    // the animation, itself a child of the form.
    connect(FFade, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    FFade->start();
}

void TfrmSplash::SetFadeLevel(double level) {
    FFadeLevel = level;
    if (PlatformComposes())
        setWindowOpacity(level);
}
