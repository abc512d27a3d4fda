// A number edit with a range that is tested when focus leaves it (a value outside is set to the
// nearer bound); its text is what the user typed until then.
#pragma once
#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <optional>

class TSpinEdit : public QLineEdit {
public:
    explicit TSpinEdit(QWidget* parent = nullptr, int64_t min = 0, int64_t max = 2147483647,
                       int64_t value = 0);
    void SetRange(int64_t min, int64_t max);
    int64_t MinValue() const { return FMin; }
    int64_t MaxValue() const { return FMax; }
    // The text as a whole number, or none when it is not one.
    std::optional<int64_t> Value() const;
    void SetValue(int64_t value);
    // Called on the mouse wheel with the wheel's delta.
    std::function<void(int delta)> OnWheel;
    // Called on an arrow step (the Up and Down keys) before the edit changes anything.
    std::function<void()> OnStepUp, OnStepDown;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int64_t FMin;
    int64_t FMax;
};
