/*
 * Shows the fields of one selected tag in a property grid and carries edits back into its I/O
 * record. The rows are built once in the constructor and reused: Show picks the tag, refills them
 * and hooks the grid's callbacks to this object. A change comes back through OnChangeProp, which
 * stores a field or, for the value row, converts the entry and hands it to the I/O's write
 * handler. FRow is the tag all of this works on, so Show has to be called with another row or null
 * before that tag is freed.
 */
#include "ClsTagProperties.h"

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <climits>
#include <exception>

#include "ClsTagListModel.h"
#include "ClsTagNames.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "QVIOLimits.h"
#include "QVDeviceTree.h"
#include "QVErrors.h"

namespace {
struct TRowDesign {
    int Category;
    TPropType Kind;
    const char* Name;
};
// The position in this table is the row's index: the code reaches rows as FRows[rowUnit] and so
// on, and the grid reports changes by that index. Moving an entry means moving its row constant
// too.
const TRowDesign Design[TTagProperties::RowCount] = {
    {0, ptCategory, "일반사항"},
    {0, ptReadEdit, "디바이스"},
    {0, ptReadEdit, "어드레스"},
    {0, ptReadEdit, "소스"},
    {0, ptEdit, "태그 이름"},
    {0, ptComboEdit, "소숫점"},
    {0, ptEdit, "단위"},
    {0, ptEdit, "스크립트 변수"},
    {0, ptEdit, "설명"},
    {1, ptCategory, "DAQ Data Calculation"},
    {1, ptRunOut, "Calc Expression"},
    {2, ptCategory, "Trigger Property"},
    {2, ptRunOut, "Condition"},
    {3, ptCategory, "Write Property"},
    {3, ptEdit, "Value"},
};
// The position of a choice is the decimal count it stands for, since a pick stores ItemIndex
// straight into DecimalPoint. "3=0.000" has to stay at index 3.
const char* const DecimalChoices[] = {"0",        "1=0.0",     "2=0.00",    "3=0.000",
                                      "4=0.0000", "5=0.00000", "6=0.000000"};

// A text that is an integer as a whole (blanks around it allowed), else 0.
int32_t WholeInteger(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    size_t end = first + (text[first] == '+' || text[first] == '-' ? 1 : 0);
    const size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    int32_t n = 0;
    // LeadingInteger alone would accept trailing text, so what follows the digits is checked
    // first: " 3 " gives 3, while "3x", "+" and numbers beyond 32 bits give 0.
    if (end == digits || text.find_first_not_of(" \t", end) != std::string::npos ||
        !TTagProperties::LeadingInteger(text, n))
        return 0;
    return n;
}

bool Picked(TPropChangeType type) {
    return type == pcChoicePicked || type == pcDoubleClick;
}

// Keeps the status line over the whole status panel.
class TFillParent : public QObject {
public:
    // The filter is a child of the label it resizes, so it goes when the label is deleted, and Qt
    // then drops it from the panel's filters.
    TFillParent(QWidget* child, QWidget* parent) : QObject(child), Child(child) {
        parent->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            Child->setGeometry(static_cast<QWidget*>(watched)->rect());
        // The event is only watched; the panel still handles its own resize.
        return false;
    }
    QWidget* Child;
};
} // namespace

TTagProperties::TTagProperties() {
    for (int i = 0; i < RowCount; ++i) {
        auto* row = new TPropValue;
        row->Kind = Design[i].Kind;
        row->Category = Design[i].Category;
        row->Expanded = true;
        row->SetName(Design[i].Name);
        FRows.Add(row);
    }
    FRows[rowDecimals]->Choices().assign(std::begin(DecimalChoices), std::end(DecimalChoices));
    FRows[rowDecimals]->ItemIndex = 0;
    FRows[rowTrigger]->Visible = false;
    FRows[rowCondition]->Visible = false;
    FRows[rowCondition]->Enabled = false;
}

TTagProperties::~TTagProperties() {
    // The grid has to let go before the next line frees the rows it may still be showing.
    LetGoOfGrid();
    FreePropList(FRows);
}

bool TTagProperties::GridShowsRows() const {
    // The grid is shared and may hold another list by now; finding this object's first row at the
    // top is the proof that it shows these rows.
    return FGrid && FGrid->Count() > 0 && FGrid->GetItem(0) == FRows[0];
}

void TTagProperties::LetGoOfGrid() {
    // The grid frees the choice lists of what it shows when it goes: it must not hold these rows.
    if (!GridShowsRows())
        return;
    // Unhooked before clearing, so a callback raised by the clearing cannot reach this object.
    Attach(false);
    FGrid->Clear();
}

void TTagProperties::SetRowNames(const std::string names[RowCount]) {
    // An empty name keeps the one from the design table, so a partial set of texts is enough.
    for (int i = 0; i < RowCount; ++i)
        if (!names[i].empty())
            FRows[i]->SetName(names[i]);
}

void TTagProperties::SetGrid(TClsValueList* grid, QLineEdit* caption, QWidget* statusPanel) {
    if (grid != FGrid) {
        LetGoOfGrid();
        // With no tag selected, changes are ignored until the next Show fills the new grid.
        FRow = nullptr;
    }
    FGrid = grid;
    FCaption = caption;
    if (statusPanel == FStatusPanel)
        return;
    // This takes the line's resize filter with it, as the filter is its child; a new pair is made
    // for the new panel below.
    delete FStatusLine;
    FStatusLine = nullptr;
    FStatusPanel = statusPanel;
    if (statusPanel) {
        FStatusLine = new QLabel(statusPanel);
        FStatusLine->setObjectName("lblTagRange");
        FStatusLine->setGeometry(statusPanel->rect());
        new TFillParent(FStatusLine, statusPanel);
        FStatusLine->show();
    }
}

void TTagProperties::Attach(bool attach) {
    if (!FGrid)
        return;
    if (attach) {
        FGrid->OnChangeProp.Object = this;
        FGrid->OnChangeProp.Function = [](void* self, TPropValue* item, int index, TPropChangeType type,
                                          void* buff) {
            return static_cast<TTagProperties*>(self)->OnChangeProp(item, index, type, buff);
        };
        FGrid->OnEnterIndex = [this](TPropValue*, int index) { OnEnterPropIndex(index); };
    } else {
        FGrid->OnChangeProp = {};
        FGrid->OnEnterIndex = nullptr;
    }
}

std::string TTagProperties::ExpressionText(const TIOList& io) {
    return io.ReadExpression + ", " + io.WriteExpression;
}

void TTagProperties::FillWriteRow(const TTagRow& row) {
    const TIOList& io = *row.IO;
    TPropValue* value = FRows[rowValue];
    const bool writable = io.Access == srtWrite || io.Access == srtReadWrite;
    // A tag without write access hides the category row together with its value row, so no empty
    // heading is left.
    FRows[rowWrite]->Visible = writable;
    value->Visible = writable;
    if (!writable)
        return;
    value->Enabled = !row.Device || row.Device->UsePin;
    if (io.DataType == patList || io.DataType == patBitList) {
        value->Kind = ptCombobox;
        // The choices are rebuilt in the order of ValueList, because for a patList tag
        // WriteValueOf uses the picked position as an index into that list.
        TPropChoices& choices = value->Choices();
        choices.clear();
        if (io.ValueList)
            for (const TListTypeValue& entry : *io.ValueList)
                choices.push_back(entry.Name);
        // Starts with no choice instead of the current value, so nothing can be written before the
        // user has picked an entry.
        value->ItemIndex = -1;
        value->SetValue("");
    } else if (io.DataType >= patInt8 && io.DataType <= patString) {
        value->Kind = ptEdit;
        value->ItemIndex = -1;
        value->SetValue("");
    }
}

void TTagProperties::Show(TTagRow* row, const std::string& groupCaption) {
    FRow = row;
    SetStatusText({});
    // A row without an I/O record is treated like no row: the caption shows the group's text and
    // the grid is emptied, with its callbacks unhooked first.
    if (!row || !row->IO) {
        FRow = nullptr;
        if (FCaption)
            FCaption->setText(QString::fromStdString(groupCaption));
        if (FGrid) {
            FGrid->SetLock(false);
            Attach(false);
            FGrid->Clear();
        }
        return;
    }
    TIOList& io = *row->IO;
    const std::string device = TTagNames::DeviceName(row->Device);
    const std::string address = TTagNames::AddressText(row->Device);
    FRows[rowDevice]->SetValue(device);
    FRows[rowAddress]->SetValue(address);
    FRows[rowSource]->SetValue(io.SourceName);
    FRows[rowTagName]->SetValue(io.TagName);
    TPropValue* decimals = FRows[rowDecimals];
    TPropValue* unit = FRows[rowUnit];
    switch (io.SignalType) {
    case stDigital:
        decimals->Enabled = unit->Enabled = false;
        decimals->SetValue("");
        unit->SetValue("");
        break;
    case stAnalog:
        // With AutoDecimal set, the decimal count is shown but not editable.
        decimals->Enabled = !io.AutoDecimal;
        unit->Enabled = true;
        unit->SetValue(io.UserUnit);
        break;
    case stVideo:
        decimals->Enabled = unit->Enabled = false;
        unit->SetValue("");
        break;
    default: // text values keep the rows as they are
        break;
    }
    FRows[rowScriptName]->SetValue(io.ScriptName);
    // The script variable shows only in run modes 1 to 3; when no run mode is known it stays
    // hidden, unlike the calculation rows below, which then show.
    FRows[rowScriptName]->Visible = FRunMode && *FRunMode >= 1 && *FRunMode <= 3;
    FRows[rowDescription]->SetValue(io.Description);
    // A count outside the choice list is shown as plain text: with seven choices, 2 selects
    // "2=0.00", while 8 gives index -1 and the text "8".
    decimals->ItemIndex =
        io.DecimalPoint >= 0 && io.DecimalPoint < static_cast<int>(decimals->Choices().size())
            ? io.DecimalPoint
            : -1;
    if (decimals->ItemIndex < 0)
        decimals->SetValue(std::to_string(io.DecimalPoint));
    const bool calculation = !FRunMode || (*FRunMode != 10 && *FRunMode != 13);
    FRows[rowCalculation]->Visible = calculation;
    FRows[rowExpression]->Visible = calculation;
    FillWriteRow(*row);
    FRows[rowExpression]->SetValue(ExpressionText(io));
    FRows[rowCondition]->Enabled = false;
    FRows[rowCondition]->SetValue("");
    if (FCaption)
        FCaption->setText(QString::fromStdString("   " + device + " >> " + address + " >> " + io.SourceName));
    if (FGrid) {
        // Hooked on each Show, since showing a group or nothing unhooks the callbacks.
        Attach(true);
        FGrid->SetItem(&FRows, true);
    }
}

TPropChangeResult TTagProperties::OnChangeProp(TPropValue* item, int index, TPropChangeType type, void*) {
    // A change that arrives after the selection was cleared has no tag to go to and is dropped.
    if (!FRow || !FRow->IO)
        return crSuccessUpdate;
    TIOList& io = *FRow->IO;
    TPropValue* row = item ? item : (index >= 0 && index < RowCount ? FRows[index] : nullptr);
    if (!row)
        return crSuccessUpdate;
    const auto edited = [this](bool repaint) {
        if (TagEdited)
            TagEdited(FRow, repaint);
    };
    switch (index) {
    case rowTagName:
        io.TagName = row->Value;
        edited(true);
        break;
    case rowDecimals:
        // A pick stores its position and a committed text its number, with 0 for text that is not
        // a whole integer. Other change types leave the count alone.
        if (Picked(type))
            io.DecimalPoint = row->ItemIndex;
        else if (type == pcTextCommitted)
            io.DecimalPoint = WholeInteger(row->Value);
        edited(false);
        break;
    case rowUnit:
        io.UserUnit = row->Value;
        edited(true);
        break;
    case rowScriptName: {
        const std::string name = row->Value;
        // Checked before anything is stored, so a refused name leaves the tag unchanged.
        if (ScriptNameTaken && ScriptNameTaken(name))
            return crInputError;
        // The setter lets the owner keep an index of script names in step, as
        // TTagListModel::SetScriptName does; a plain assignment would leave such an index stale.
        if (SetScriptName)
            SetScriptName(FRow, name);
        else
            io.ScriptName = name;
        edited(true);
        break;
    }
    case rowDescription:
        io.Description = row->Value;
        edited(true);
        break;
    case rowExpression:
        // The text here is only a joined view of two expressions, so typing into it is not taken
        // over; the button or a double-click opens the editor.
        if (type != pcValueButton && type != pcDoubleClick)
            break;
        if (EditExpressions && EditExpressions(io)) {
            FRows[rowExpression]->SetValue(ExpressionText(io));
            edited(true);
        }
        break;
    case rowValue:
        return WriteRowValue(row, type);
    default:
        break;
    }
    return crSuccessUpdate;
}

TPropChangeResult TTagProperties::WriteRowValue(TPropValue* item, TPropChangeType type) {
    // Without a connection, or without a handler to ask, nothing is converted or sent.
    if (!IsConnected || !IsConnected())
        return crSuccessUpdate;
    if (type != pcTextCommitted && type != pcChoicePicked && type != pcDoubleClick)
        return crSuccessUpdate;
    TIOList& io = *FRow->IO;
    QVariant value;
    try {
        if (!WriteValueOf(io, *item, value)) {
            QV_TRACE(2, "TTagProperties::WriteRowValue", "write refused : %s, %s", io.TagName.c_str(),
                     item->Value);
            // A text row that is no number; a choice row without a choice writes nothing silently.
            if (type == pcTextCommitted && io.DataType >= patInt8 && io.DataType <= patFloat)
                ShowRefusal(FNotNumber, item->Value, {});
            return crSuccessUpdate; // the entered text stays in the row
        }
        // Nothing outside the device model's limits is sent.
        bool numeric = false;
        // A float comes from WriteValueOf as text, so it is parsed here just for the checks:
        // "12.5" is tested as 12.5 and still sent as text.
        const double number = value.typeId() == QMetaType::QString ? value.toString().toDouble(&numeric)
                                                                   : value.toDouble(&numeric);
        if (numeric && value.typeId() != QMetaType::QVariantList) {
            if (!IOValueInRange(io, number)) {
                ShowRefusal(FOutOfRange, item->Value, IORangeText(io));
                return crSuccessUpdate;
            }
            if (!IOValueInList(io, number)) {
                ShowRefusal(FNotInList, item->Value, {});
                return crSuccessUpdate;
            }
        }
        // The outcome comes back through OnSetWriteResult, which only traces it; the row is not
        // changed by it.
        const TIOWriteResult result = MakeClosure<TIOWriteResult, &TTagProperties::OnSetWriteResult>(this);
        WriteIOValue(&io, result, value);
    } catch (...) {
        QV_TRACE(2, "TTagProperties::WriteRowValue", "Comm Error! : %s", CurrentExceptionText().c_str());
    }
    return crSuccessUpdate;
}

void TTagProperties::ShowRefusal(const std::string& why, const std::string& text, const std::string& range) {
    QV_TRACE(2, "TTagProperties::WriteRowValue", "write refused : %s %s %s", why.c_str(), text.c_str(),
             range.c_str());
    // The message is marked-up text, so a typed "<" has to be escaped to appear as entered.
    const auto html = [](const std::string& t) { return QString::fromStdString(t).toHtmlEscaped().toStdString(); };
    ShowMsgBox("<p>" + html(why) + " \"" + html(text) + "\"" + (range.empty() ? "" : " (" + html(range) + ")") +
                   "</p>",
               "OK");
}

// Reads the number a text starts with and ignores the rest: "12 rpm" gives 12. Without a digit
// after the optional sign, or beyond 32 bits, it returns false and leaves value untouched.
bool TTagProperties::LeadingInteger(const std::string& text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // One more than INT32_MAX is let through because the sign is applied later: "-2147483648"
        // is valid, while "2147483648" fails the check below. Stopping here also keeps long digit
        // strings from overflowing n.
        if (n > int64_t(INT32_MAX) + 1)
            return false;
    }
    n = negative ? -n : n;
    if (n > INT32_MAX || n < INT32_MIN)
        return false;
    value = static_cast<int32_t>(n);
    return true;
}

bool TTagProperties::WriteValueOf(const TIOList& io, const TPropValue& row, QVariant& value) {
    switch (io.DataType) {
    case patList:
        if (!io.ValueList || row.ItemIndex < 0 || row.ItemIndex >= io.ValueList->count)
            return false;
        // The entry's own value is sent, not its position: picking the first entry of a list where
        // that entry has the value 5 writes 5.
        value = QVariant(static_cast<int32_t>((*io.ValueList)[row.ItemIndex].Value));
        return true;
    case patInt8:
    case patUInt8:
    case patInt16:
    case patUInt16:
    case patInt32:
    case patUInt32: {
        int32_t n = 0;
        if (!LeadingInteger(row.Value, n))
            return false;
        value = QVariant(n);
        return true;
    }
    case patFloat:
        value = QVariant(QString::fromStdString(row.Value));
        return true;
    case patString: {
        QVariantList codes;
        // A string is sent as a list of byte codes closed by a 0, so "AB" becomes 65, 66, 0. The
        // cast to unsigned char keeps bytes above 127 from turning negative.
        for (const char c : std::string(row.Value))
            codes.push_back(QVariant(static_cast<int32_t>(static_cast<unsigned char>(c))));
        codes.push_back(QVariant(int32_t(0)));
        value = QVariant(codes);
        return true;
    }
    case patBool:
    case patBitList:
        if (row.ItemIndex < 0)
            return false;
        value = QVariant(static_cast<int32_t>(row.ItemIndex));
        return true;
    default: // bits and the other kinds are not written from the list
        return false;
    }
}

bool TTagProperties::WriteIOValue(TIOList* io, TIOWriteResult result, const QVariant& value) {
    if (!io || !io->OnWrite)
        return false;
    return io->OnWrite(io, 1, value, result) != 0;
}

void TTagProperties::OnSetWriteResult(int code, int, const QVariant& value) {
    TraceSetPlace(__LINE__, "TfrmDAQList::OnSetWriteResult", __FILE_NAME__);
    TraceWriteCat(0, 2, "on write result : %d, %02X", static_cast<int16_t>(code),
                  static_cast<unsigned>(value.typeId()));
}

void TTagProperties::SetStatusText(const QString& text) {
    if (FStatusLine)
        FStatusLine->setText(text);
}

void TTagProperties::OnEnterPropIndex(int index) {
    if (!FStatusLine || !FRow || !FRow->IO)
        return;
    const TIOList& io = *FRow->IO;
    // The range belongs to the value row alone, and a tag with a value list has choices instead;
    // entering any other row clears the line.
    if (index != rowValue || (io.ValueList && io.ValueList->count > 0)) {
        SetStatusText({});
        return;
    }
    // DecimalPoint can be negative, as a typed "-2" is stored as it is, so it is raised to 0 for
    // the formatting. With 1 decimal, limits 0 and 100 and the unit "V", the line ends in "0.0 ~
    // 100.0 V".
    const int decimals = std::max(0, io.DecimalPoint);
    const std::string& unit = io.UserUnit.empty() ? io.Unit : io.UserUnit;
    SetStatusText(QString::fromStdString(FRangeCaption) + " : " +
                  QString::number(static_cast<float>(io.Min), 'f', decimals) + " ~ " +
                  QString::number(static_cast<float>(io.Max), 'f', decimals) + " " +
                  QString::fromStdString(unit));
}
