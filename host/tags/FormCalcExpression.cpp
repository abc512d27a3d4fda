/*
 * Builds and runs a modal dialog in which a tag's read and write expressions are typed, tried with
 * a test value and accepted. Both sides share one layout routine and one checking routine, so they
 * differ only in the widgets handed over. SetLocals keeps its own copy of the language texts,
 * because checking and the template dialog need them long after the labels are set. Pressing OK
 * runs the same check as the test buttons and closes the dialog only when both sides pass.
 */
#include "FormCalcExpression.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <exception>

#include "Calculation2.h"
#include "ClsTagTexts.h"
#include "FormCalcTemplates.h"

// Literals with no comma between them join into one element, so the first three make a single help
// line. A comma lost between elements would merge two lines and leave a null pointer at the end of
// the array.
const char* const TfrmCalcExpression::HelpLines[5] = {
    "+, -, *, /, ^, E, (, ), sin, cos, tan, asin, atan, sinh, cosh, tanh, asinh, acosh, atanh, sec, csc, "
    "cot, "
    "asec, acsc, acot, sech, ",
    "csch, ", "coth, asech, acsch, acoth, sqrt, log, ln, exp, abs, int, pi", "", "x : Tag Value"};
const char* const TfrmCalcExpression::ExampleText = " x + x*2 + (x - 10) + (x + 10) + x^2 + sin(x)";
// The position in the combo box carries the meaning: index 0 is no setting, and any other index is
// the number of decimals plus one. "0.00(2)" stands at index 3, for example. Inserting or
// reordering entries shifts that relation.
const char* const TfrmCalcExpression::DecimalChoices[8] = {
    "Not Use", "0", "0.0(1)", "0.00(2)", "0.000(3)", "0.0000(4)", "0.00000(5)", "0.000000(6)"};

namespace {
// A result in fixed notation with two decimals; ten significant digits before the point at most,
// beyond them in exponent form.
QString FixedText(double value) {
    // NaN and the infinities are handled first; an infinity would otherwise pass the 1e10 test
    // below and be formatted by Qt.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Nine decimals after the leading digit give ten significant digits: 12345678901 becomes
    // 1.234567890E+10, while 1234.5 takes the branch below and becomes 1234.50.
    if (std::fabs(value) >= 1e10)
        return QString::number(value, 'E', 9);
    return QString::number(value, 'f', 2);
}

QPlainTextEdit* Memo(QWidget* parent, const char* name, int lines) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * lines + 12);
    // Tab moves to the next widget instead of entering a tab character in the expression.
    memo->setTabChangesFocus(true);
    return memo;
}
} // namespace

TfrmCalcExpression::TfrmCalcExpression(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCalcExpression");
    setWindowTitle(QStringLiteral("Calculation Expression"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);

    lblTitle = new QLabel(QStringLiteral("Calculation Expression"), this);
    lblTitle->setObjectName("lblTitle");
    QFont title = lblTitle->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    lblTitle->setFont(title);
    grid->addWidget(lblTitle, 0, 0, 1, 6);

    // Lays out one side in four grid rows starting at top: label, memo, controls, result. The
    // calls with 1 and 5 fill rows 1 to 4 and 5 to 8, so the example, help and button rows start
    // at 9; another row here means moving those too. The references bind to the member pointers,
    // so assigning them sets the dialog's fields.
    const auto side = [this, grid](int top, bool read) {
        QLabel*& label = read ? lblRead : lblWrite;
        QPlainTextEdit*& memo = read ? mmExpressR : mmExpressW;
        QLabel*& decimalLabel = read ? lblReadDecimal : lblWriteDecimal;
        QComboBox*& decimals = read ? cbxReadDecimal : cbxWriteDecimal;
        QLineEdit*& value = read ? edtRV : edtWV;
        QPushButton*& test = read ? btnTest : btnTestW;
        QPushButton*& clear = read ? btnClear : btnClearW;
        QLineEdit*& result = read ? edtResult : edtResultW;
        label =
            new QLabel(read ? QStringLiteral("Read Expression") : QStringLiteral("Write Expression"), this);
        memo = Memo(this, read ? "mmExpressR" : "mmExpressW", 3);
        decimalLabel = new QLabel(QStringLiteral("Decimals"), this);
        decimals = new QComboBox(this);
        decimals->setObjectName(read ? "cbxReadDecimal" : "cbxWriteDecimal");
        for (const char* choice : DecimalChoices)
            decimals->addItem(QString::fromLatin1(choice));
        value = new QLineEdit(QStringLiteral("1"), this);
        value->setObjectName(read ? "edtRV" : "edtWV");
        value->setFixedWidth(70);
        test = new QPushButton(read ? QStringLiteral("Test (F8)") : QStringLiteral("Test (F9)"), this);
        test->setObjectName(read ? "btnTest" : "btnTestW");
        clear = new QPushButton(QStringLiteral("Clear"), this);
        clear->setObjectName(read ? "btnClear" : "btnClearW");
        result = new QLineEdit(this);
        result->setObjectName(read ? "edtResult" : "edtResultW");
        result->setReadOnly(true);
        // A dialog's push buttons are auto-default unless told otherwise, and Enter would then
        // click one of them.
        for (QPushButton* b : {test, clear})
            b->setAutoDefault(false);
        grid->addWidget(label, top, 0, 1, 6);
        grid->addWidget(memo, top + 1, 0, 1, 6);
        grid->addWidget(decimalLabel, top + 2, 0);
        grid->addWidget(decimals, top + 2, 1);
        grid->addWidget(value, top + 2, 2);
        grid->addWidget(test, top + 2, 3);
        grid->addWidget(clear, top + 2, 4);
        grid->addWidget(result, top + 3, 0, 1, 6);
        // The flag is captured by value because the slot runs long after this call has returned.
        connect(test, &QPushButton::clicked, this, [this, read] { read ? CheckRead() : CheckWrite(); });
        connect(clear, &QPushButton::clicked, memo, &QPlainTextEdit::clear);
    };
    side(1, true);
    side(5, false);

    lblExample = new QLabel(QStringLiteral("Example"), this);
    lblExampleText = new QLabel(QString::fromLatin1(ExampleText), this);
    lblExampleText->setObjectName("lblExampleText");
    lblExampleText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(lblExample, 9, 0);
    grid->addWidget(lblExampleText, 9, 1, 1, 5);
    mmHelp = Memo(this, "mmHelp", 5);
    mmHelp->setReadOnly(true);
    mmHelp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QStringList help;
    for (const char* line : HelpLines)
        help << QString::fromLatin1(line);
    mmHelp->setPlainText(help.join('\n'));
    grid->addWidget(mmHelp, 10, 0, 1, 6);

    btnTemplate = new QPushButton(QStringLiteral("Template"), this);
    btnTemplate->setObjectName("btnTemplate");
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* b : {btnTemplate, btnOk, btnCancel})
        b->setAutoDefault(false);
    grid->addWidget(btnTemplate, 11, 0, 1, 2);
    grid->addWidget(btnOk, 11, 3);
    grid->addWidget(btnCancel, 11, 4, 1, 2);
    grid->setColumnStretch(5, 1);
    connect(btnTemplate, &QPushButton::clicked, this, [this] { btnTemplateClick(); });
    connect(btnOk, &QPushButton::clicked, this, &TfrmCalcExpression::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCalcExpression::reject);
    resize(520, 500);
}

TfrmCalcExpression::~TfrmCalcExpression() = default;

// Looks an entry up in the copied texts; before SetLocals, or for an empty entry, the designed
// text comes back.
QString TfrmCalcExpression::Text(int entry, const char* designed) const {
    return SectionText(&FTexts, entry, designed);
}

// Replaces the stored texts first, since each Text call below reads from them. The function keys
// are appended here, so translations hold only the word itself.
void TfrmCalcExpression::SetLocals(const TTList<std::string>& texts) {
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    setWindowTitle(Text(TDAQText::ExpressionCaption, "Calculation Expression"));
    lblTitle->setText(windowTitle());
    btnOk->setText(Text(TDAQText::DialogOk, "OK"));
    btnCancel->setText(Text(TDAQText::DialogCancel, "Cancel"));
    lblRead->setText(Text(TDAQText::ReadLabel, "Read Expression"));
    lblWrite->setText(Text(TDAQText::WriteLabel, "Write Expression"));
    lblExample->setText(Text(TDAQText::ExampleLabel, "Example"));
    btnTest->setText(Text(TDAQText::Test, "Test") + " (F8)");
    btnTestW->setText(Text(TDAQText::Test, "Test") + " (F9)");
    btnClear->setText(Text(TDAQText::Clear, "Clear"));
    btnClearW->setText(btnClear->text());
    btnTemplate->setText(Text(TDAQText::Templates, "Template"));
    lblReadDecimal->setText(Text(TDAQText::Decimals, "Decimals"));
    lblWriteDecimal->setText(lblReadDecimal->text());
    // Only the first choice is words; the others are number patterns and stay as built. Changing
    // the item's text leaves the selection alone.
    for (QComboBox* box : {cbxReadDecimal, cbxWriteDecimal})
        box->setItemText(0, Text(TDAQText::NotUse, DecimalChoices[0]));
}

// Switches the inputs of one side. The result box is left out, being read-only anyway, and the
// memo's text is kept, so accept still checks the expression of a disabled side.
void TfrmCalcExpression::EnableSide(bool read, bool on) {
    QPlainTextEdit* memo = read ? mmExpressR : mmExpressW;
    // The element type is spelled out because the pointers have different widget classes and no
    // common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{memo, read ? cbxReadDecimal : cbxWriteDecimal,
                                                      read ? btnTest : btnTestW, read ? btnClear : btnClearW,
                                                      read ? edtRV : edtWV})
        w->setEnabled(on);
    QPalette look = memo->palette();
    look.setColor(QPalette::Base, on ? QColor(Qt::white) : QColor(0xE0, 0xE0, 0xE0));
    memo->setPalette(look);
}

// Codes 2 and 4 open the read side only, 1 the write side only and 3 both; any other code disables
// both.
void TfrmCalcExpression::SetAccess(int access) {
    const bool read = access == 2 || access == 4 || access == 3;
    const bool write = access == 1 || access == 3;
    EnableSide(true, read);
    EnableSide(false, write);
}

// Compiles the memo's expression and evaluates it for the test value, reporting into the result
// box. With "x*2 + 1" and the value 1 the box shows "Result, 3.00". A result of NAN or INF still
// counts as passed, since only compile errors, a bad test value and exceptions fail.
bool TfrmCalcExpression::Check(QPlainTextEdit* memo, QLineEdit* value, QLineEdit* result) {
    const QString expression = memo->toPlainText().trimmed();
    // An empty expression is valid, which lets OK through when a side is unused. The result box
    // keeps whatever it showed before.
    if (expression.isEmpty())
        return true;
    const QString invalid = Text(TDAQText::Invalid, "Expression Error");
    CCalculation2 calculation;
    // The first name is the variable an expression may use, and it receives the test value passed
    // to Calculate.
    calculation.SetVariableNames("x", "NULL", "NULL", "NULL");
    if (!calculation.Compile(expression.toUtf8().constData())) {
        result->setText(invalid);
        return false;
    }
    // Both a test value that is no number and an evaluation error are reported in the box.
    bool number = false;
    // The C locale makes "1.5" read the same whatever the system's number format is.
    const double x = QLocale::c().toDouble(value->text().trimmed(), &number);
    if (!number) {
        result->setText(invalid);
        return false;
    }
    double answer = 0;
    try {
        calculation.Calculate(answer, x);
    } catch (const std::exception&) {
        result->setText(invalid);
        return false;
    }
    result->setText(Text(TDAQText::Result, "Result") + ", " + FixedText(answer));
    return true;
}

bool TfrmCalcExpression::CheckRead() {
    return Check(mmExpressR, edtRV, edtResult);
}

bool TfrmCalcExpression::CheckWrite() {
    return Check(mmExpressW, edtWV, edtResultW);
}

// Checks the read side first and stops at the first failure, leaving the dialog open with the
// focus in the memo to correct. Because the check includes the test value, an unreadable one also
// blocks OK when that side has an expression.
void TfrmCalcExpression::accept() {
    if (!CheckRead()) {
        mmExpressR->setFocus();
        return;
    }
    if (!CheckWrite()) {
        mmExpressW->setFocus();
        return;
    }
    QDialog::accept();
}

// The template dialog lives on the stack, so its fields are read here before it is destroyed. Each
// ticked box replaces the whole text of its memo, and an unticked one leaves it as it was. The
// copied text is not checked until a test or OK.
void TfrmCalcExpression::btnTemplateClick() {
    TfrmCalcTemplates templates(this, TemplatePath);
    templates.SetLocals(FTexts);
    if (templates.exec() != QDialog::Accepted)
        return;
    if (templates.chkRead->isChecked())
        mmExpressR->setPlainText(templates.edtTempleteExpression->toPlainText());
    if (templates.chkWrite->isChecked())
        mmExpressW->setPlainText(templates.edtTempleteWExpression->toPlainText());
}

// Receives the keys that the focused child does not consume, so F8 and F9 work from anywhere in
// the dialog.
void TfrmCalcExpression::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_F8:
        CheckRead();
        return;
    case Qt::Key_F9:
        CheckWrite();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // Enter belongs to the memos, not to a default button
    default:
        // The base class keeps its handling of the remaining keys, such as Escape, which rejects
        // the dialog.
        QDialog::keyPressEvent(event);
    }
}
