#include "app/KurboProgram.h"
#include "dialogs/KurboIcon.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kurbo"));
    // The program speaks German whatever the machine's language, Qt's own dialogs included.
    kurbo::platform::InstallGermanTranslations(application);
    // Every window shows the program's icon, also when it runs from the build folder, where
    // no desktop entry names it.
    QApplication::setWindowIcon(kurbo::dialogs::KurboIcon());
    // The program keeps nothing between runs. Qt's own file dialog would keep its history,
    // its last folder and its column widths in the user's settings, so Qt's settings go to a
    // folder that lives for this run only.
    const QTemporaryDir runSettings;
    if (runSettings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, runSettings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, runSettings.path());
    }

    kurbo::KurboProgram program;
    program.Main();
    return 0;
}
