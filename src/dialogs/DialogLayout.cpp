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
    const QStringList installed = QFontDatabase::families();
    for (const QString& wanted : {QStringLiteral("MS Sans Serif"),
                                  QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")})
        if (installed.contains(wanted, Qt::CaseInsensitive))
            return wanted;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont DialogFont(double pointSize, FontWeight weight) {
    QFont font(DialogFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(weight == FontWeight::Bold ? QFont::Bold : QFont::Normal);
    // Never a narrow cut of the family (fontconfig may offer "Liberation Sans Narrow").
    font.setStretch(QFont::Unstretched);
    return font;
}

bool LabelTextFits(const QLabel* label) {
    const QSize box = label->size();
    if (label->wordWrap())
        return label->heightForWidth(box.width()) <= box.height();
    const QSize needed = label->sizeHint();
    return needed.width() <= box.width() && needed.height() <= box.height();
}

void FitLabelsTogether(const QList<QLabel*>& labels) {
    const auto allFit = [&labels] {
        return std::all_of(labels.begin(), labels.end(), LabelTextFits);
    };
    while (!allFit()) {
        bool shrunk = false;
        for (QLabel* label : labels) {
            QFont font = label->font();
            if (font.pointSizeF() - 0.25 < 6.0)
                continue;
            font.setPointSizeF(font.pointSizeF() - 0.25);
            label->setFont(font);
            shrunk = true;
        }
        if (!shrunk)
            return;
    }
}

} // namespace kurbo::dialogs
