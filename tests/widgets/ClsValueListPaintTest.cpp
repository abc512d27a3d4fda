// Painting of the grid: rendered offscreen, compared with a reference picture with a tolerance,
// and checked at the pixels that carry meaning (margin, bands, swatches, masked values).
#include <QDir>
#include <QImage>
#include <QPainter>

#include "../common/ImageShare.h"
#include "ClsGradient.h"
#include "GridFixture.h"

namespace {
QImage Render(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

void SaveScreenshot(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name));
}

// One row of every kind, under two categories.
void FillEveryKind(TOwner& o) {
    o.Add(ptCategory, "Connection");
    o.Add(ptRunOut, "Folder", "/var/log", {}, -1)->SetUnit("dir");
    o.Add(ptBool, "Active", "", {"False", "True"}, 1);
    TPropValue* pw = o.Add(ptEdit, "Password", "secret");
    pw->SetMask("*");
    o.Add(ptEdit, "Address", "192.168.0.7");
    o.Add(ptCombobox, "Baud rate", "", {"9600", "19200", "38400"}, 1)->SetUnit("bps");
    o.Add(ptReadEdit, "Version", "2.4.1");
    o.Add(ptReadRunOut, "Library", "QVportLink");
    o.Add(ptColorEdit, "Line colour", "", {"clRed", "clLime", "clBlue"}, 2);
    o.Add(ptLimitColor, "Alarm colour", "clYellow", {}, -1);
    o.Add(ptCategory, "Timing");
    o.Add(ptComboEdit, "Timeout", "250", {"100", "500"}, -1)->SetUnit("ms");
    o.Add(ptDateTime, "Start date", "2024-03-05");
    TPropValue* chk = o.Add(ptChkEdit, "Retry", "3");
    chk->Checked = true;
    o.Add(ptChkCombo, "Log", "", {"Off", "On"}, 1);
    o.Add(ptReadList, "State", "", {"Idle", "Running"}, 1);
    o.Add(ptMaskEdit, "Serial", "12-34")->SetMask("99-99;1;_");
    TPropValue* grey = o.Add(ptEdit, "Greyed & off", "R&D");
    grey->Greyed = true;
    o.List[3]->Marker = true;
}
} // namespace

class GridPaintTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        Host->resize(320, 360);
        Grid->setGeometry(0, 0, 320, 19 * 18 + 2);
        FillEveryKind(Owner);
        Show();
        Select(4); // the plain edit row, selected
    }
};

TEST_F(GridPaintTest, ScreenshotOfEveryKind) {
    const QImage shot = Render(Grid);
    SaveScreenshot(shot, QStringLiteral("grid.png"));
    const QString ref = QStringLiteral(QV_TEST_DATA_DIR "/grid_every_kind.png");
    if (qEnvironmentVariableIsSet("QV_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.save(ref));
    }
    const QImage expected(ref);
    ASSERT_FALSE(expected.isNull()) << "reference picture missing";
    // Text rendering may differ a little between font builds; the layout may not.
    EXPECT_LT(DifferentShare(shot, expected.convertToFormat(QImage::Format_RGB32), 40), 0.03);

    // The baud rate row selected with its list open, and the selected category.
    Select(5);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Grid->IsListShowing());
    QImage open = Render(Grid);
    {
        QPainter p(&open);
        p.drawImage(Popup()->geometry().topLeft() - Grid->mapToGlobal(QPoint(0, 0)), Render(Popup()));
    }
    SaveScreenshot(open, QStringLiteral("grid_list.png"));
    Key(Qt::Key_Escape);
    Select(10);
    SaveScreenshot(Render(Grid), QStringLiteral("grid_category.png"));
}

TEST_F(GridPaintTest, MarginBandsAndDivider) {
    const QImage img = Render(Grid);
    const int R = Grid->RowHeight(), D = Grid->DividerPos();
    EXPECT_EQ(QColor(img.pixel(3, R * 3 + 1)), QColor(0x2E, 0x2E, 0x2E)); // margin
    EXPECT_EQ(QColor(img.pixel(Grid->MarginWidth(), R * 3 + 5)), QColor(0xC0, 0xC0, 0xC0)); // margin line
    EXPECT_EQ(QColor(img.pixel(Grid->width() - 30, 10 * R + 2)), QColor(0x2E, 0x2E, 0x2E)); // category band
    EXPECT_EQ(QColor(img.pixel(D, 3 * R + 5)), QColor(0xC0, 0xC0, 0xC0)); // divider
    // The blue swatch of the colour row (entry 2) and the yellow one of the value text.
    EXPECT_EQ(QColor(img.pixel(D + 8, 8 * R + 7)), QColor(Qt::blue));
    EXPECT_EQ(QColor(img.pixel(D + 8, 9 * R + 7)), QColor(Qt::yellow));
    // The marker dot of the password row.
    EXPECT_EQ(QColor(img.pixel(5, 3 * R + 9)), QColor(Qt::red));
    // The selected row's name cell in the disabled colour.
    EXPECT_EQ(QColor(img.pixel(D - 5, 4 * R + 4)), QColor(0xDB, 0xDB, 0xDB));

    Grid->SetMarginVisible(false);
    const QImage plain = Render(Grid);
    EXPECT_EQ(QColor(plain.pixel(Grid->MarginWidth(), R * 3 + 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(plain.pixel(D, 3 * R + 5)), QColor(0xC0, 0xC0, 0xC0)); // the divider stays
}

// A masked value is drawn as one password character per character, for every kind with a mask.
TEST_F(GridTest, MaskedValuesAreNeverDrawnInClear) {
    for (TPropType kind : {ptEdit, ptRunOut, ptReadEdit, ptChkEdit, ptCombobox}) {
        SCOPED_TRACE(int(kind));
        Grid->Clear();
        FreePropList(Owner.List);
        Owner.Add(ptCategory, "C");
        TPropValue* masked = Owner.Add(kind, "Key", "abc", {"abc"}, kind == ptCombobox ? 0 : -1);
        masked->SetMask("*");
        masked->SetUnit("u");
        TPropValue* plain = Owner.Add(kind, "Key", "***", {"***"}, kind == ptCombobox ? 0 : -1);
        plain->SetUnit("u");
        Show();
        const QImage img = Render(Grid);
        const int R = Grid->RowHeight();
        const QRect a(Grid->DividerPos() + 1, R + 1, 120, R - 2), b = a.translated(0, R);
        EXPECT_EQ(img.copy(a), img.copy(b));
    }
    // Selected, the editor shows password characters and no hint carries the value.
    Select(1);
    EXPECT_EQ(Edit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Edit()->toolTip().isEmpty());
}

TEST_F(GridTest, HintCarriesUnitAndRange) {
    TPropValue* item = Owner.Add(ptEdit, "Speed", "12");
    item->SetUnit("mm");
    item->SetMin("0");
    item->SetMax("100");
    Show();
    EXPECT_EQ(Edit()->toolTip(), "12mm(0 ~ 100)");
}

TEST_F(GridTest, OutOfRangeChoiceIsRepairedWhilePainting) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", {"a", "b", "c"}, 5);
    TPropValue* chk = Owner.Add(ptChkCombo, "Use", "", {"No", "Yes"}, 1);
    Show();
    EXPECT_EQ(combo->ItemIndex, 2);
    // Choice 1 draws the ticked half of the check image though the flag is clear.
    const QImage img = Render(Grid);
    const int D = Grid->DividerPos(), R = Grid->RowHeight();
    chk->ItemIndex = 0;
    Grid->update();
    const QImage unticked = Render(Grid);
    EXPECT_NE(img.copy(D + 2, R + 1, 13, 13), unticked.copy(D + 2, R + 1, 13, 13));
}

TEST_F(GridTest, ShowNumberAndLockChangeTheLook) {
    for (int i = 0; i < 3; ++i)
        Owner.Add(ptEdit, "Row", "v");
    Show();
    const QImage before = Render(Grid);
    Grid->SetShowNumber(true);
    const QImage numbered = Render(Grid);
    const int R = Grid->RowHeight();
    const int M = Grid->MarginWidth();
    EXPECT_EQ(before.copy(M + 1, 0, 150, R), numbered.copy(M + 1, 0, 150, R)); // not on the selected row
    EXPECT_NE(before.copy(0, R, 150, R), numbered.copy(0, R, 150, R));
    Grid->SetShowNumber(false);

    Grid->SetLock(true);
    Settle();
    const QImage locked = Render(Grid);
    // A locked row's name is drawn in the disabled colour, never in navy.
    bool navy = false, disabled = false;
    for (int x = Grid->MarginWidth() + 5; x < Grid->DividerPos(); ++x) {
        const QColor c = locked.pixel(x, R + R / 2);
        navy |= c.blue() > 100 && c.red() < 60;
        disabled |= c.red() == c.green() && c.green() == c.blue() && c.red() >= 0xDB && c.red() < 0xF0;
    }
    EXPECT_FALSE(navy);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(Edit()->isReadOnly());
}

TEST(GradientFill, BandsAndEnds) {
    QImage img(512, 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        DrawGradientRect(p, 0x000000, 0x0000FF, 0, QRect(0, 0, 512, 4));
    }
    // 256 bands of two pixels; the last one has exactly the end colour.
    for (int band = 0; band < 256; ++band)
        EXPECT_EQ(img.pixel(2 * band, 1), img.pixel(2 * band + 1, 1));
    EXPECT_EQ(QColor(img.pixel(511, 0)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(0, 0, 0));
    EXPECT_EQ(qRed(img.pixel(256, 0)), 128);
}

TEST(GradientFill, StylesAndEdgeCases) {
    auto paint = [](int style, QSize size, int32_t a, int32_t b) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        DrawGradientRect(p, a, b, style, QRect(QPoint(0, 0), size));
        p.end();
        return img;
    };
    const QImage plain = paint(1, {20, 20}, 0x336699, 0x336699);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(QColor(plain.pixel(10, y)), QColor(0x99, 0x66, 0x33));
    // Style 4 and a mirrored gradient one pixel high paint nothing.
    EXPECT_EQ(QColor(paint(4, {20, 20}, 0xFFFFFF, 0xFFFFFF).pixel(5, 5)), QColor(Qt::black));
    EXPECT_EQ(QColor(paint(3, {20, 1}, 0xFFFFFF, 0xFFFFFF).pixel(5, 0)), QColor(Qt::black));
    // Mirrored: both edges start, an odd height leaves the middle row.
    const QImage mirrored = paint(3, {10, 5}, 0x0000FF, 0x00FF00);
    EXPECT_EQ(QColor(mirrored.pixel(5, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(mirrored.pixel(5, 4)), QColor(Qt::red));
    EXPECT_EQ(QColor(mirrored.pixel(5, 2)), QColor(Qt::black));
    // Elliptic on a narrow rectangle: the ellipses never shrink, the last colour covers the centre.
    const QImage elliptic = paint(2, {100, 100}, 0x000000, 0xFFFFFF);
    EXPECT_EQ(QColor(elliptic.pixel(50, 50)), QColor(253, 253, 253));
}
