// The search box of the host's lists: a coloured panel holding a frameless edit that shows a grey
// placeholder while it is not in use. Entering the box, or typing into it, clears the placeholder;
// the owner is told every change of the text, the text being erased, Escape and the keys Up, Down
// and Enter, and does its own filtering.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLineEdit;

class TSearchBar : public QWidget {
public:
    // activeColour: the panel's fill (0x00BBGGRR) while the box is in use.
    explicit TSearchBar(QWidget* parent = nullptr, int32_t activeColour = DefaultActiveColour);
    ~TSearchBar() override;

    static constexpr int32_t DefaultActiveColour = 12180735;

    QLineEdit* Edit() const { return FEdit; }
    // The placeholder; shown at once when the box shows the old one.
    void SetPlaceholder(const QString& text);
    const QString& Placeholder() const { return FPlaceholder; }
    // Ends any search without telling the owner: the box empty, the placeholder shown.
    void Reset();
    // The text searched for; empty while the placeholder shows.
    QString SearchText() const;
    bool PlaceholderShown() const { return FPlaceholderShown; }
    // Whether the box is in use (entered, or typed into).
    bool Searching() const { return FEditing; }
    // Puts the box in use as entering it does: the placeholder goes, the text turns black.
    void BeginSearch() { Enter(); }

    // The text changed to a text that is not empty.
    std::function<void(const QString& text)> OnSearch;
    // The user erased the text: the placeholder is back; the owner shows everything again.
    std::function<void()> OnErased;
    // Escape emptied the box; the owner shows everything again. The box keeps the focus.
    std::function<void()> OnEscape;
    // Up, Down, Enter and Return; the box takes each of them itself.
    std::function<void(int key)> OnKey;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Enter();
    void Leave();
    void TextChanged();
    void Escape();
    void SetText(const QString& text);
    void ShowPlaceholder();
    void SetLook(bool editing);

    QLineEdit* FEdit = nullptr;
    QString FPlaceholder;
    int32_t FActiveColour;
    bool FEditing = false;
    bool FPlaceholderShown = false;
    bool FSilent = false; // the change handler is detached
};
