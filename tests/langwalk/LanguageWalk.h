// The language walk: every text a window shows (captions, menu items, column headers, hints, list
// entries, property row names and choices), gathered from its widgets, and the checks that tell a
// text left in the other language.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAbstractItemModel;
class QMenu;
class QObject;
class QWidget;

struct TShownText {
    QString Where; // object path and what of it, "frmMain/mnuFile action"
    QString Text;
};

class TLanguageWalk {
public:
    // Adds the texts of the widget and of everything below it (menus, actions, headers); widgets
    // hidden on purpose, hidden actions and hidden columns are left out.
    void Widget(QWidget* root);
    // Adds a menu's title and items, submenus included.
    void Menu(QMenu* menu, const QString& where);
    // Adds the horizontal header texts of a model (of the columns shown, when told which).
    void Header(const QAbstractItemModel* model, const QString& where,
                const std::function<bool(int)>& shown = {});
    void Add(const QString& where, const QString& text);

    const std::vector<TShownText>& Texts() const { return FTexts; }
    // Menu items that share their caption with another item of the same menu.
    const std::vector<TShownText>& SharedCaptions() const { return FShared; }
    bool Holds(const QString& text) const;
    // The texts that show Hangul.
    std::vector<TShownText> Hangul() const;
    // The texts with a Latin word that is neither an allowed name or unit nor part of one of the
    // given names (device, tag and file names of the data shown).
    std::vector<TShownText> English(const QStringList& names = {}) const;

private:
    std::vector<TShownText> FTexts;
    std::vector<TShownText> FShared;
};

// "where: text" lines of a list, for a failure message.
QString ShownList(const std::vector<TShownText>& texts);
bool HasHangul(const QString& text);
// The Latin words allowed in the Korean texts: names of protocols, formats and units.
const QStringList& AllowedLatinWords();

// Runs body; the first modal window or pop-up menu that opens while it runs is handed to action
// and then closed (a dialog rejected, a menu hidden). False when body opened none.
bool WithModal(const std::function<void()>& body, const std::function<void(QWidget*)>& action);
