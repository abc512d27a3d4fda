// The series design editor TfrmGraphDesignEditor: a non-modal window in which a designer chooses a
// graph window's tags from the design host's tag tree and sets its main chart settings, applied
// with one button. One editor exists per library; it follows the window that opened it last.
#pragma once
#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "ClsGraphConfig.h"

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class TColorPanel;
class TPageOwnerDraw;
class TfrmViewer;
struct TDesignTagRecord;

class TfrmGraphDesignEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGraphDesignEditor(QWidget* owner);
    ~TfrmGraphDesignEditor() override;

    // Points the editor at a window: its rows (found in the design host's tree) and its settings.
    void Attach(TfrmViewer* window, QAbstractItemView* designTree);
    TfrmViewer* Window() const { return window; }
    // Adds the picker's choice (btnTag), or the given records.
    void btnTagClick();
    void AddTags(const std::vector<TDesignTagRecord*>& tags);
    void btnApplyClick();
    int TagCount() const;
    // The captions from the graph's language texts (RUI section _1002); an empty list keeps the
    // design captions. The window title is the editor's caption and the host control's name.
    void SetTexts(const std::vector<std::string>& texts, const QString& parentName);

    // The editor's own language texts; the others it shares with the graph window and its settings.
    enum TText {
        txCaption = 123,
        txShowPage = 124,
        txTagPage = 125,
        txAddTags = 126,
        txStylePage = 127,
        txApply = 128,
        txLeftMin = 129,
        txLeftMax = 130,
        txDescription = 131,
        txPickerCaption = 132,
    };

    QTabWidget* pgMainMenu = nullptr;
    QCheckBox* cbxAux[AuxLineCount] = {};
    QLineEdit* edtAux[AuxLineCount] = {};
    QLineEdit* edtAuxW[AuxLineCount] = {};
    TColorPanel* pnlAux[AuxLineCount] = {};
    QCheckBox* cbxDataShow = nullptr;
    QLineEdit* edtMinLeft = nullptr;
    QLineEdit* edtMaxLeft = nullptr;
    QCheckBox* cbxLeftAutoScale = nullptr;
    QSpinBox* edtBtmHour = nullptr;
    QSpinBox* edtBtmMin = nullptr;
    QSpinBox* edtBtmSec = nullptr;
    QComboBox* cbxTimeType = nullptr;
    QLineEdit* Edit1 = nullptr;
    QSpinBox* edtGraphLineThick = nullptr;
    QSpinBox* edtPointSize = nullptr;
    QCheckBox* cbxShowPoint = nullptr;
    QComboBox* cbxPointStyle = nullptr;
    QLineEdit* edtDIAxis = nullptr;
    QPushButton* btnTag = nullptr;
    QLineEdit* edtUpdateFrameRate = nullptr;
    QPushButton* LMDSpeedButton1 = nullptr; // Clear
    QPushButton* LMDSpeedButton2 = nullptr; // Del
    QTreeWidget* vst = nullptr;
    QListWidget* LMDImageListBox1 = nullptr;
    QPushButton* btnApply = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadList();
    void LoadSettings();
    void AppendTag(TDesignTagRecord* record);

    std::vector<std::string> texts;
    QPointer<TfrmViewer> window;
    QAbstractItemView* designTree = nullptr;
    TPageOwnerDraw* pageDraw = nullptr;
};
