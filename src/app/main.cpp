#include "app/KurboProgram.h"
#include "dialogs/KurboIcon.h"
#include "platform/Translations.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kurbo"));
    // The program speaks German whatever the machine's language, Qt's own dialogs included.
    kurbo::platform::InstallGermanTranslations(application);
    // Every window shows the program's icon, also when it runs from the build folder, where
    // no desktop entry names it.
    QApplication::setWindowIcon(kurbo::dialogs::KurboIcon());

    kurbo::KurboProgram program;
    program.Main();
    return 0;
}
