#pragma once
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;
class QScreen;
class QWidget;

namespace kurbo::dialogs {

// The dialogs are laid out in twips (1/1440 inch), as their tables give them; this turns
// twips into pixels with the logical resolution of one screen: px = twips * dpi / 1440,
// rounded to the nearest pixel.
class Twips {
public:
    explicit Twips(const QScreen* screen);
    // The screen the widget is on, or will be on when shown (that of its parent window).
    static Twips forWidget(const QWidget* widget);

    int x(int twips) const;
    int y(int twips) const;
    QPoint point(int left, int top) const { return {x(left), y(top)}; }
    QSize size(int width, int height) const { return {x(width), y(height)}; }
    QRect rect(int left, int top, int width, int height) const {
        return {point(left, top), size(width, height)};
    }

private:
    double m_dpiX = 96.0;
    double m_dpiY = 96.0;
};

enum class FontWeight { Regular, Bold };

// The dialogs' font: "MS Sans Serif" where the machine has it, otherwise the system's own
// sans-serif face, at the given size in points.
QFont DialogFont(double pointSize, FontWeight weight);

// The family DialogFont uses on this machine.
QString DialogFontFamily();

// The layout was made for a narrow face; a wider stand-in may not fit a label's fixed box.
// This narrows the label's letters and then lowers its font size step by step (down to 6
// points) until its text fits, and leaves labels that fit alone.
void FitLabelText(QLabel* label);

} // namespace kurbo::dialogs
