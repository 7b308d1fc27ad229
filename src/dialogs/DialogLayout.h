#pragma once
#include <QFont>
#include <QList>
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

// The dialogs' font at the given size in points: "MS Sans Serif" where the machine has it,
// otherwise a face made to the metrics of the classic 8-point sans serif's successors
// (Liberation Sans, or Arimo, which the build machine installs), and only where neither is
// found the system's own sans-serif face.
QFont DialogFont(double pointSize, FontWeight weight);

// The family DialogFont uses on this machine.
QString DialogFontFamily();

// Whether a label's text fits its fixed box in the label's font.
bool LabelTextFits(const QLabel* label);

// The layout was made for one face, and the stand-ins are wider: at 8.25 points "min (links):"
// needs 54 pixels of Liberation Sans and has a box of 49. If one of the labels does not fit,
// all of them are set a quarter point smaller together (down to 6 points) until every one
// fits, so that the labels keep one font and one size and none is narrowed. With the dialog
// font's own face nothing changes.
void FitLabelsTogether(const QList<QLabel*>& labels);

} // namespace kurbo::dialogs
