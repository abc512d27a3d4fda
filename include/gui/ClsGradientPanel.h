// A panel that paints itself with a vertical gradient between two 0x00BBGGRR colours (DrawGradientRect):
// the top bars of the host's lists and dialogs.
#pragma once
#include <QWidget>
#include <cstdint>

class TGradientPanel : public QWidget {
public:
    TGradientPanel(int32_t from, int32_t to, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t FFrom;
    int32_t FTo;
};
