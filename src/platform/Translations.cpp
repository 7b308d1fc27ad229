#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kurbo::platform {

namespace {
const QString TranslatorName = QStringLiteral("kurboQtGerman");
} // namespace

bool InstallGermanTranslations(QCoreApplication& application) {
    if (application.findChild<QTranslator*>(TranslatorName, Qt::FindDirectChildrenOnly))
        return true;
    auto* translator = new QTranslator(&application);
    translator->setObjectName(TranslatorName);
    // qtbase holds the texts of the widgets and of the print dialog alike.
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace kurbo::platform
