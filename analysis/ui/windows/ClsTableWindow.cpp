/*
 * Helpers for windows that show a table: choosing an export format and path, showing the progress
 * of a long run, and turning a window's place or a grid's font into stored values and back. The
 * functions keep no state between calls. Writer and reader belong together: the window pair shares
 * its element names, the font pair its colour byte order, so a change to one needs the same change
 * in the other.
 */
#include "ClsTableWindow.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QProgressDialog>
#include <cmath>
#include <string>

#include "ClsColorText.h"
#include "ClsDBTypes.h"
#include "ClsTableExport.h"
#include "ClsViewText.h"
#include "FormRUI.h"

namespace lens {

QMenu* MakeExportMenu(QWidget* owner, const std::function<void(int)>& chosen) {
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    const char* const items[] = {"*.txt", "*.csv", "*.html", "*.rtf"};
    for (int tag = 0; tag < 4; ++tag) {
        QAction* item = menu->addAction(QString::fromLatin1(items[tag]));
        item->setData(tag);
        // The lambda holds its own copy of chosen, so the caller's function object may go away;
        // with owner as context, the connection ends when owner is destroyed.
        QObject::connect(item, &QAction::triggered, owner, [chosen, tag] { chosen(tag); });
    }
    return menu;
}

QString AskExportPath(QWidget* owner, const char* dialogName, const TTableFormatRow& row) {
    QFileDialog dialog(owner);
    dialog.setObjectName(QString::fromLatin1(dialogName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromStdString(DialogFilter(row.Filter)));
    // Skips the leading dot, so ".csv" becomes "csv"; Extension must therefore not be empty.
    dialog.setDefaultSuffix(QString::fromLatin1(row.Extension + 1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return WithFormatExtension(dialog.selectedFiles().front(), row.Format);
}

std::unique_ptr<QProgressDialog> ShowProgress(QWidget* owner, const char* name, const QString& text,
                                              int maximum) {
    // The dialog belongs to the returned pointer but is also a Qt child of owner, so the pointer
    // must be released before owner is destroyed.
    auto progress = std::make_unique<QProgressDialog>(text, QStringLiteral("Cancel"), 0, maximum, owner);
    progress->setObjectName(QString::fromLatin1(name));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // Reaching the maximum neither resets nor hides the dialog; it stays until the caller closes
    // or destroys it.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->show();
    // Gets the dialog painted before the caller's work blocks the event loop. Other pending
    // events, such as timers, run here too, so the caller's state must be ready for them.
    QCoreApplication::processEvents();
    return progress;
}

void WriteWindowElements(pugi::xml_node ui, const char* id, const TFormRUI& window, int32_t tag) {
    auto text = [&](const char* name, const std::string& value) {
        // Appends without looking for an existing element, so ui should not hold these names yet:
        // a reader would find the older one first.
        ui.append_child(name).text().set(value.c_str());
    };
    const QRect place = window.ClientGeometry();
    text("ID", id);
    text("Caption", window.windowTitle().toStdString());
    text("Align", "0");
    text("Height", std::to_string(place.height()));
    text("Width", std::to_string(place.width()));
    text("Left", std::to_string(place.left()));
    text("Top", std::to_string(place.top()));
    text("Tag", std::to_string(tag));
}

int32_t ReadWindowElements(pugi::xml_node ui, TFormRUI& window) {
    auto number = [&](const char* name, int fallback) {
        // pugixml gives empty text for a missing element, so an incomplete layout is read without
        // a separate check.
        return ParseInt(ui.child(name).text().get()).value_or(fallback);
    };
    // Caption has no fallback: if it is missing, the title becomes empty.
    window.setWindowTitle(QString::fromStdString(ui.child("Caption").text().get()));
    window.SetClientGeometry(
        QRect(number("Left", 0), number("Top", 0), number("Width", 300), number("Height", 300)));
    return number("Tag", 0);
}

TGridFont GridFontOf(const QWidget& grid) {
    TGridFont font;
    const QFont& f = grid.font();
    font.Name = f.family().toStdString();
    // A font set in pixels reports a point size of -1; its size is then converted at 96 dpi, so 16
    // pixels become 12 points.
    font.Size = f.pointSize() > 0 ? f.pointSize() : int(std::lround(f.pixelSize() * 72.0 / 96.0));
    const QColor colour = grid.palette().color(QPalette::Text);
    // Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x0080FF. ApplyGridFont
    // unpacks in the same order.
    font.Color = TColor(colour.red() | colour.green() << 8 | colour.blue() << 16);
    font.Bold = f.bold();
    return font;
}

void ApplyGridFont(QWidget& grid, const TGridFont& font) {
    QFont f = grid.font();
    // An empty name or a size of zero or less keeps what the grid has; bold and colour are set
    // regardless.
    if (!font.Name.empty())
        f.setFamily(QString::fromStdString(font.Name));
    if (font.Size > 0)
        f.setPointSize(font.Size);
    f.setBold(font.Bold);
    grid.setFont(f);
    const uint32_t rgb = ColorToRGB(font.Color);
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Text, QColor(int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF)));
    grid.setPalette(palette);
}

} // namespace lens
