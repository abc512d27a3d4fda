// The languages of the main window and of every window it holds: the language menus, the main
// window's own texts, the texts, fonts and language nodes handed to the windows, tools and views,
// the text export, and the menus and tool bar a run-mode definition prescribes. A part of the main
// window: the widgets and the language texts it works on are the window's. Main thread only.
#pragma once
#include <QObject>
#include <string>

class QAction;
class TfrmMain;

class TMainLanguages : public QObject {
public:
    explicit TMainLanguages(TfrmMain& window);

    // The language menus (built once) with the language checked and loaded, English when the
    // language is missing.
    void BuildLanguageMenu(const std::string& language);
    // The loaded language's texts everywhere: SetLocals, then DistributeLocals.
    void ApplyLanguage();
    // The main window's own texts.
    void SetLocals();
    // The texts, fonts and language nodes of the windows, tools and views.
    void DistributeLocals();
    // Writes the loaded texts to a CSV file; false when it cannot be written.
    bool ExportLanguageCsv(const std::string& path);
    void miLocalExportCSV1Click();
    // The tool bar and menu entries a run-mode definition shows.
    void SetXprToolbar();
    void SetXprMenu();

private:
    void CheckLanguageItem(int index);
    void SelectLanguage(int index);
    void OnLanguageItem(QAction* item);
    void OnLanguageAction(QAction* action);
    void ApplyPanelTexts();
    void ApplyActionTexts();
    void SendViewLocals();
    void SetFontCharset(const std::string& language);

    TfrmMain& FMain;
};
