#pragma once

class QCoreApplication;

namespace kurbo::platform {

// Makes Qt's own dialogs and buttons (the file and print dialogs, the buttons of message
// boxes) speak German whatever the machine's language, by installing Qt's German
// translations. The translator is owned by application, so it lives as long as the texts it
// translates. Installing twice keeps the first one. Returns false when the translations are
// not installed on this machine; Qt's texts then stay English.
bool InstallGermanTranslations(QCoreApplication& application);

} // namespace kurbo::platform
