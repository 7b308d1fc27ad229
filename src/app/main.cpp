#include "app/KurboProgram.h"
#include "platform/Translations.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kurbo"));
    // The program speaks German whatever the machine's language, Qt's own dialogs included.
    kurbo::platform::InstallGermanTranslations(application);

    kurbo::KurboProgram program;
    program.Main();
    return 0;
}
