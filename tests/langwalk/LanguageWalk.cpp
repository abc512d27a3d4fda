/*
 * Gathers the texts a widget tree shows into one list of place and plain text, then filters that
 * list for Korean letters or for Latin words outside a fixed list. Widget walks the tree, handing
 * menus to Menu and item views to Header, and all of them record through Add, which drops empty
 * texts and repeats. Menu also notes captions that items of one menu share. Holds, Hangul and
 * English only search what was gathered, so they find nothing before a walk. WithModal does not
 * touch the list: it lets an action work on a window that blocks the code which opened it.
 */
#include "LanguageWalk.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <set>

#include "ClsValueList.h"

namespace {

QString Plain(QString text) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    // Mnemonics: "&&" is a shown ampersand, a single one marks the next letter.
    text.replace("&&", "\x01");
    // Doubled ampersands are parked as \x01 by now, so this takes the mnemonic marks alone: "&Save
    // && E&xit" ends as "Save & Exit".
    text.remove('&');
    text.replace("\x01", "&");
    return text.trimmed();
}

// Names at most four levels, outermost first, with the class name for an unnamed object. Paths are
// not unique: unnamed siblings of one class share one, and Add then merges their equal texts.
QString PathOf(const QObject* object) {
    QStringList parts;
    for (const QObject* o = object; o && parts.size() < 4; o = o->parent())
        parts.prepend(o->objectName().isEmpty() ? QString(o->metaObject()->className()) : o->objectName());
    return parts.join('/');
}

// Qt's own dialogs and widgets, and the inner parts Qt names itself, speak Qt's language, not the
// program's. (A program's window inside a scroll area still has Qt's viewport among its parents.)
bool QtOwn(const QObject* object) {
    if (object->objectName().startsWith("qt_"))
        return true;
    // inherits goes by class name through the meta-object, so subclasses match too, and so does
    // anything placed inside such a dialog.
    for (const QObject* o = object; o; o = o->parent())
        for (const char* own : {"QFontDialog", "QColorDialog", "QFileDialog", "QCalendarWidget"})
            if (o->inherits(own))
                return true;
    return false;
}

// A widget hidden on purpose (not a menu waiting to pop up, not a window waiting to open), or one
// inside such a widget below the root: the user never meets it.
bool HiddenBelow(const QWidget* w, const QWidget* root) {
    // isHidden is not the opposite of isVisible: children of a window not yet shown do not count
    // as hidden, so it can be walked unshown. Pages of a tab widget that are not current do count,
    // so each must be made current and walked in turn. The root itself is not tested.
    for (; w && w != root; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QMenu*>(w) && !w->isWindow() &&
            !qobject_cast<const QDockWidget*>(w))
            return true;
    return false;
}

} // namespace

bool HasHangul(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Syllables, jamo and compatibility jamo. These blocks lie below U+10000, so testing
        // single UTF-16 units is enough.
        if ((u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F))
            return true;
    }
    return false;
}

const QStringList& AllowedLatinWords() {
    // Protocols, signals, formats, number bases, units and time-format letters keep their Latin names
    // in every language.
    static const QStringList words = {
        "Quorvista", "Modbus", "TCP",      "IP",  "RTU", "ASCII", "RS",   "CRC", "LRC",  "COM",
        "DTR",       "RTS",    "CTS",      "DSR", "Hw",  "Sw",    "CSV",  "PDF", "BMP",  "WMF",
        "PNG",       "Bitmap", "MetaFile", "XML", "txt", "html",  "rtf",  "qdf", "csv",  "ID",
        "PLC",       "DAQ",    "DEC",      "HEX", "Lua", "ms",    "msec", "sec", "Hz",   "kHz",
        "kWh",       "kW",     "Wh",       "mA",  "mV",  "hh",    "mm",   "ss",  "nn",   "zzz",
        "dd",        "yyyy",   "yy",       "AM",  "PM",  "ea",    "dev",  "tty", "ttyS", "ttyUSB"};
    return words;
}

void TLanguageWalk::Add(const QString& where, const QString& text) {
    const QString plain = Plain(text);
    if (plain.isEmpty())
        return;
    // Repeats are judged by place and plain text together, so walking a window again adds only
    // what changed, while one text in two places is kept twice.
    for (const TShownText& t : FTexts)
        if (t.Where == where && t.Text == plain)
            return;
    FTexts.push_back({where, plain});
}

void TLanguageWalk::Menu(QMenu* menu, const QString& where) {
    // Each submenu is entered once per call, which also ends the recursion if menus refer to each
    // other in a circle.
    std::set<const QMenu*> seen;
    const std::function<void(QMenu*, const QString&)> walk = [&](QMenu* m, const QString& at) {
        if (!m || !seen.insert(m).second)
            return;
        Add(at + " title", m->title());
        QStringList captions;
        for (QAction* action : m->actions())
            if (!action->isSeparator() && action->isVisible()) {
                const QString caption = Plain(action->text());
                // Captions are compared without mnemonics, so "&Open" and "Open" in one menu
                // collide. Unlike Add, this does not drop repeats: a menu walked twice reports its
                // shared captions twice.
                if (captions.contains(caption))
                    FShared.push_back({at, caption});
                captions << caption;
            }
        for (QAction* action : m->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            Add(at + " item", action->text());
            // QAction makes a tooltip from its text when none was set; one equal to the caption is
            // not recorded again.
            if (action->toolTip() != Plain(action->text()))
                Add(at + " item hint", action->toolTip());
            if (action->menu())
                walk(action->menu(), at + ">" + Plain(action->text()));
        }
    };
    walk(menu, where);
}

void TLanguageWalk::Header(const QAbstractItemModel* model, const QString& where,
                           const std::function<bool(int)>& shown) {
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(); ++column) {
        // An empty function means that no column is left out; it must be tested first, as calling
        // it would throw.
        if (shown && !shown(column))
            continue;
        Add(where + " header", model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        Add(where + " header hint", model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
    }
}

void TLanguageWalk::Widget(QWidget* root) {
    if (!root)
        return;
    // findChildren goes down through all levels but leaves out the root, which is therefore put in
    // front.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (QtOwn(w) || HiddenBelow(w, root))
            continue;
        const QString at = PathOf(w);
        if (w->isWindow() || qobject_cast<QDockWidget*>(w))
            Add(at + " caption", w->windowTitle());
        Add(at + " hint", w->toolTip());
        // Asked by property name, so any widget class that has a placeholder is covered; the
        // others give an empty string, which Add drops.
        Add(at + " placeholder", w->property("placeholderText").toString());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            Add(at + " text", button->text());
        if (auto* label = qobject_cast<QLabel*>(w))
            Add(at + " text", label->text());
        if (auto* group = qobject_cast<QGroupBox*>(w))
            Add(at + " title", group->title());
        if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                Add(at + " tab", tabs->tabText(i));
                Add(at + " tab hint", tabs->tabToolTip(i));
            }
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                Add(at + " entry", combo->itemText(i));
        // A header is itself an item view on the same model, so it is passed over to avoid
        // reporting the columns under a second path. Only trees are asked about hidden columns.
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QHeaderView*>(w)) {
            const auto* tree = qobject_cast<QTreeView*>(w);
            Header(view->model(), at, [tree](int column) { return !tree || !tree->isColumnHidden(column); });
        }
        if (auto* grid = qobject_cast<TClsValueList*>(w))
            for (int i = 0; i < grid->Count(); ++i) {
                const TPropValue* row = grid->GetItem(i);
                if (!row || !row->Visible)
                    continue;
                Add(at + " row", QString::fromUtf8(row->Name));
                if (row->List)
                    for (const std::string& choice : *row->List)
                        Add(at + " row choice", QString::fromStdString(choice));
            }
        if (auto* menu = qobject_cast<QMenu*>(w))
            Menu(menu, at);
        // For a menu bar these are the top entries, and their menus are entered from here. A menu
        // that is also a child widget is met on its own too, so its items can appear under more
        // than one path.
        for (QAction* action : w->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            Add(at + " action", action->text());
            if (action->toolTip() != Plain(action->text()))
                Add(at + " action hint", action->toolTip());
            if (action->menu())
                Menu(action->menu(), at + ">" + Plain(action->text()));
        }
    }
}

// Exact and case-sensitive against the stored plain form: ask for "File", not "&File".
bool TLanguageWalk::Holds(const QString& text) const {
    for (const TShownText& t : FTexts)
        if (t.Text == text)
            return true;
    return false;
}

std::vector<TShownText> TLanguageWalk::Hangul() const {
    std::vector<TShownText> found;
    for (const TShownText& t : FTexts)
        if (HasHangul(t.Text))
            found.push_back(t);
    return found;
}

std::vector<TShownText> TLanguageWalk::English(const QStringList& names) const {
    static const QRegularExpression word("[A-Za-z]{2,}");
    static const QRegularExpression hexBytes("^[A-F]+$"); // "AB CD EF" in an example of hex data
    std::vector<TShownText> found;
    for (const TShownText& t : FTexts) {
        QString rest = t.Text;
        // Names are cut in the order given, so a longer name must come before a shorter one it
        // contains: "Pump" before "Pump Station" would leave "Station" behind. The space keeps the
        // neighbouring letters from joining into a new word.
        for (const QString& name : names)
            if (!name.isEmpty())
                rest.replace(name, " ");
        for (auto it = word.globalMatch(rest); it.hasNext();) {
            const QString w = it.next().captured();
            // With no names given, "Baud COM3" yields "Baud" and "COM"; the second is allowed in
            // any case, the first reports the text. Single letters never match, and capitals from
            // A to F alone pass as hex. One hit is enough, so a text is listed once.
            if (!hexBytes.match(w).hasMatch() && !AllowedLatinWords().contains(w, Qt::CaseInsensitive)) {
                found.push_back(t);
                break;
            }
        }
    }
    return found;
}

QString ShownList(const std::vector<TShownText>& texts) {
    QString list;
    for (const TShownText& t : texts)
        list += "  " + t.Where + ": " + t.Text + "\n";
    return list;
}

namespace {
void CloseWindow(QWidget* window) {
    // reject ends a dialog's exec with the rejected result; popups and other windows are simply
    // closed.
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}
QWidget* TopWindow() {
    // A popup comes first because it can be open on top of a modal window.
    QWidget* window = QApplication::activePopupWidget();
    return window ? window : QApplication::activeModalWidget();
}
} // namespace

// The body has to block in an event loop, as a modal exec does, because the timers fire only
// there. If it returns without one, action is never called and the result is false.
bool WithModal(const std::function<void()>& body, const std::function<void(QWidget*)>& action) {
    bool met = false;
    QPointer<QWidget> walked;
    // Once the first window is met, any other that opens before body returns (a message of a reply
    // that came late, while the walk turns the window's pages) is answered, so that nothing waits on it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* window = TopWindow();
        // The window being walked is spared until action is done. A popup that action itself opens
        // is closed too, once events run.
        if (window && window != walked)
            CloseWindow(window);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = TopWindow();
        if (!window || met)
            return;
        met = true;
        // Stopped before action, which may run events itself.
        poll.stop();
        walked = window;
        answer.start(20);
        action(window);
        // The pointer is guarded: if action destroyed the window, it is null here and nothing is
        // closed.
        if (walked)
            CloseWindow(walked);
        // From here the answer timer spares no window, so one that stays open or appears on
        // closing is closed as well and body can return.
        walked = nullptr;
    });
    poll.start(5);
    body();
    poll.stop();
    answer.stop();
    return met;
}
