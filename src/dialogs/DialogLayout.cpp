#include "DialogLayout.h"

#include "platform/Units.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kurbo::dialogs {

Twips::Twips(const QScreen* screen) {
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        m_dpiX = screen->logicalDotsPerInchX();
        m_dpiY = screen->logicalDotsPerInchY();
    }
}

Twips Twips::forWidget(const QWidget* widget) {
    return Twips(widget != nullptr ? widget->screen() : nullptr);
}

int Twips::x(int twips) const {
    return platform::TwipsToPixels(twips, m_dpiX);
}

int Twips::y(int twips) const {
    return platform::TwipsToPixels(twips, m_dpiY);
}

QString DialogFontFamily() {
    // Asked of the list of installed families, not of QFontDatabase::hasFamily: fontconfig
    // answers that for any name it can substitute, and the substitute may be a serif face.
    const QString wanted = QStringLiteral("MS Sans Serif");
    if (QFontDatabase::families().contains(wanted, Qt::CaseInsensitive))
        return wanted;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont DialogFont(double pointSize, FontWeight weight) {
    QFont font(DialogFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(weight == FontWeight::Bold ? QFont::Bold : QFont::Normal);
    return font;
}

void FitLabelText(QLabel* label) {
    const auto fits = [label] {
        const QSize box = label->size();
        if (label->wordWrap())
            return label->heightForWidth(box.width()) <= box.height();
        const QSize needed = label->sizeHint();
        return needed.width() <= box.width() && needed.height() <= box.height();
    };
    // Narrower letters first, down to a condensed face, so the text keeps its height; only
    // then a smaller size.
    QFont font = label->font();
    // A font that names no stretch (QFont::AnyStretch) has its face's own, normal width.
    int stretch = font.stretch() == QFont::AnyStretch ? int{QFont::Unstretched} : font.stretch();
    while (!fits() && stretch > QFont::Condensed) {
        stretch = std::max<int>(stretch - 5, QFont::Condensed);
        font.setStretch(stretch);
        label->setFont(font);
    }
    while (!fits() && font.pointSizeF() > 6.0) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        label->setFont(font);
    }
}

} // namespace kurbo::dialogs
