// The commands of the "&Datei" menu that read and write parameter files, with the bitmap of
// the picture beside them.
#include "KurboHauptForm.h"
#include "KurboProgram.h"
#include "io/ParameterFile.h"
#include "io/qt/SafeSave.h"
#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "view/Verlauf.h"

#include <QFileInfo>

namespace kurbo {

namespace {

io::ParameterSet currentParameters(const KurboMainModul& s) {
    return {s.ausschnitt(), s.Rechentiefe, s.FarbOffset, s.FarbGlaettung};
}

} // namespace

QString KurboHauptForm::FileSelect(const QString& filter, const QString& ansage) {
    return platform::RunFileDialog(this, ansage, filter);
}

void KurboHauptForm::ParaLaden(const QString& name) {
    if (name.isEmpty())
        return;
    KurboMainModul& s = m_program.state;
    if (s.CalcRunning)
        s.CalcStopRequest = true;
    const io::ParameterFileNames names = io::MakeFileNames(name.toStdString());
    // Loading is silent: what cannot be read keeps its current value, and values out of range
    // are brought into range, so the renderer never sees what it cannot draw.
    const io::ParameterSet loaded = io::LoadParameterFile(names.kbo, currentParameters(s));
    s.setAusschnitt(loaded.region);
    s.Rechentiefe = loaded.Rechentiefe;
    s.FarbOffset = loaded.FarbOffset;
    s.FarbGlaettung = loaded.FarbGlaettung;
    view::SetOriginal(s.Verlauf, s.VerlaufTop, s.OriginalAusschnitt, s.ausschnitt());
    s.CalcStartRequest = true;
}

bool KurboHauptForm::ParaSpeichern(const QString& name, int mode) {
    if (name.isEmpty())
        return true;
    const io::ParameterFileNames names = io::MakeFileNames(name.toStdString());
    bool ok = io::SaveReplacing(QString::fromStdString(names.kbo),
                                io::WriteParameterText(currentParameters(m_program.state)));
    // The picture as it stands, also in the middle of a render.
    if (ok && mode == 1)
        ok = io::SaveBmpReplacing(QString::fromStdString(names.bmp), m_grafik->image());
    if (!ok)
        platform::ShowMessage(this, QStringLiteral("Speichervorgang abgebrochen !"),
                              QStringLiteral("Kurbomännchengrafik"), QMessageBox::Critical);
    return ok;
}

void KurboHauptForm::MenuFileLoadClick() {
    DelRubberbox();
    const QString name = FileSelect(QStringLiteral("*.kbo"), QStringLiteral("Parameter laden"));
    if (name.isEmpty())
        return;
    // Only an ordinary file counts: no folder, no hidden file, no device or pipe.
    const QFileInfo info(name);
    if (!info.isFile() || info.isHidden())
        return;
    ParaLaden(name);
    m_menus.MenuCalcStop->setEnabled(false);
}

void KurboHauptForm::MenuFileSaveClick() {
    DelRubberbox();
    const QString name =
        FileSelect(QStringLiteral("*.kbo"), QStringLiteral("Parameter und Bitmap speichern"));
    if (!name.isEmpty())
        ParaSpeichern(name, 1);
}

void KurboHauptForm::MenuParaSaveClick() {
    DelRubberbox();
    const QString name = FileSelect(QStringLiteral("*.kbo"), QStringLiteral("Parameter speichern"));
    if (!name.isEmpty())
        ParaSpeichern(name, 0);
}

} // namespace kurbo
