// The "&Datei" commands as a user meets them, with the file dialog answered by the test.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboProgram.h"
#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kurbo;
using namespace kurbo::testing;

namespace {

// Opening with WriteOnly empties an existing file first, and f closes on return, so the bytes are
// on disk before the program reads them. A failed QVERIFY here returns only from this helper: the
// test is marked failed, but its caller runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Qt Test uses one object for all slots and runs init() and cleanup() around each one, for a
// data-driven test around each row. Members therefore outlive a test unless init() replaces or
// clears them.
class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void saveDefaultsAfterStartUp();
    void saveThenLoadGivesTheSameValues();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void loadIgnoresWhatIsNoOrdinaryFile();
    void shortFileChangesOnlyWhatItHolds();
    void saveWithBitmapWritesBothFiles();
    void failedSaveShowsOnceAndKeepsOldFiles();

private:
    std::unique_ptr<KurboProgram> m_program;
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Reads like a field but dereferences m_tmp, so it is valid only once init() has run; each
    // test gets a new, empty folder.
    QTemporaryDir& m_dir() { return *m_tmp; }
    // The file dialog hook reads this at the moment a command asks, so a test sets it before the
    // trigger. An empty answer stands for a cancelled dialog. init() leaves it alone, so each test
    // has to set its own.
    QString m_answer;
    QStringList m_titles;
    QStringList m_messages;
};

void TestFileCommands::init() {
    m_messages.clear();
    m_titles.clear();
    // Both hooks are in place before the program exists, so a message during start-up is recorded
    // too instead of waiting on screen for a click.
    platform::SetMessageHook(
        [this](const QString& text, const QString& title, QMessageBox::Icon icon) {
            // Recorded before the comparisons, because a failing QCOMPARE leaves the lambda and
            // the message would be missing from the count.
            m_messages << text;
            QCOMPARE(title, QString("Kurbomännchengrafik"));
            QCOMPARE(icon, QMessageBox::Critical);
        });
    // A wrong filter is written into the recorded title, so the tests that compare titles fail and
    // show the filter.
    platform::SetFileDialogHook([this](const QString& title, const QString& filter) {
        // Every command offers the one filter entry "*.kbo".
        m_titles << (filter == "*.kbo" ? title : "wrong filter " + filter);
        return m_answer;
    });
    m_tmp = std::make_unique<QTemporaryDir>();
    m_program = std::make_unique<KurboProgram>();
    m_program->startUp();
    // saveDefaultsAfterStartUp() counts on a bottom edge that the first render has already
    // changed.
    for (int i = 0; i < 3; ++i)
        m_program->idlePass();
}

void TestFileCommands::cleanup() {
    // The program goes first, while the hooks still catch whatever it may report on the way out;
    // they capture this test object and are removed afterwards.
    m_program.reset();
    platform::SetMessageHook({});
    platform::SetFileDialogHook({});
}

void TestFileCommands::saveDefaultsAfterStartUp() {
    // No extension is given here, yet the file is read back as start.kbo: the command has to
    // append it.
    m_answer = m_dir().filePath("start");
    m_program->window().menus().MenuParaSave->trigger();
    QCOMPARE(m_titles, QStringList{"Parameter speichern"});
    const QList<QByteArray> lines = readAll(m_dir().filePath("start.kbo")).split('\n');
    // Four lines each ending in CR LF give five pieces when split at LF: the last is empty, and
    // the others keep their CR.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QByteArray("-2,1.2\r"));
    QVERIFY(lines[1].endsWith(",1.25\r"));
    // The render derives this edge from the window's shape: at 640 x 480, for example, 1.25 - 480
    // * (3.2 / 640) = -1.15. It would stay at -1.25 only for a height-to-width ratio of 2.5 / 3.2.
    QVERIFY(lines[1] != QByteArray("-1.25,1.25\r")); // the bottom edge of the first render
    QCOMPARE(lines[2], QByteArray("100\r"));
    QCOMPARE(lines[3], QByteArray("3,10\r"));
    QVERIFY(!QFile::exists(m_dir().filePath("start.bmp")));
    QVERIFY(m_messages.isEmpty());
}

void TestFileCommands::saveThenLoadGivesTheSameValues() {
    KurboMainModul& s = m_program->state;
    RenderControl& c = m_program->control();
    // No edge has more than 15 significant digits, so each survives the way through 15-digit text
    // and back to exactly the same double.
    s.ausschnitt = {-0.743643887037151, -0.743633887037151, 0.131820904205330, 0.13183};
    s.Rechentiefe = 5000;
    s.FarbOffset = 7;
    s.FarbGlaettung = 33;
    m_answer = m_dir().filePath("deep.kbo");
    m_program->window().menus().MenuParaSave->trigger();

    // A copy, since s refers to the live state that is overwritten next; the different values make
    // sure that a load which does nothing is noticed.
    const KurboMainModul saved = s;
    s.ausschnitt = {-2.0, 1.2, -1.25, 1.25};
    s.Rechentiefe = 100;
    s.FarbOffset = 3;
    s.FarbGlaettung = 10;
    const int top = s.VerlaufTop;
    // Clears a request still pending from before, so that the one checked below can only come from
    // the load.
    c.takeStartRequest();
    m_program->window().menus().MenuFileLoad->trigger();
    QCOMPARE(m_titles.last(), QString("Parameter laden"));
    QCOMPARE(s.ausschnitt, saved.ausschnitt);
    QCOMPARE(s.Rechentiefe, 5000);
    QCOMPARE(s.FarbOffset, 7);
    QCOMPARE(s.FarbGlaettung, 33);
    // The loaded region becomes the original one and is recorded; a render is requested.
    QCOMPARE(s.OriginalAusschnitt, s.ausschnitt);
    QCOMPARE(s.VerlaufTop, top + 1);
    // No idle pass has run since the load, so the request is still waiting and no render has begun
    // that could be stopped.
    QVERIFY(c.CalcStartRequest());
    QVERIFY(!c.FillWindow());
    QVERIFY(!m_program->window().menus().MenuCalcStop->isEnabled());
}

void TestFileCommands::cancelChangesNothing_data() {
    QTest::addColumn<QString>("command");
    // The rows hold the full action texts including the mnemonic ampersand, as they are compared
    // literally.
    QTest::newRow("load") << "Parameter &lesen";
    QTest::newRow("save with bitmap") << "Parameter und Bitmap &speichern";
    QTest::newRow("save") << "&Parameter speichern";
}

void TestFileCommands::cancelChangesNothing() {
    QFETCH(QString, command);
    m_answer.clear();
    const KurboMainModul before = m_program->state;
    const bool requested = m_program->control().CalcStartRequest();
    for (QAction* a : m_program->window().actions())
        if (a->text() == command)
            a->trigger();
    // Exactly one dialog also proves that the text matched one action; with no match the checks
    // below would pass without testing anything.
    QCOMPARE(m_titles.size(), 1);
    QCOMPARE(m_program->state.ausschnitt, before.ausschnitt);
    QCOMPARE(m_program->state.VerlaufTop, before.VerlaufTop);
    QCOMPARE(m_program->control().CalcStartRequest(), requested);
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(QDir(m_dir().path()).entryList(QDir::Files), QStringList());
}

void TestFileCommands::loadIgnoresWhatIsNoOrdinaryFile() {
    QVERIFY(QDir(m_dir().path()).mkdir("folder.kbo"));
    const KurboMainModul before = m_program->state;
    const bool requested = m_program->control().CalcStartRequest();
    for (const QString& name : {m_dir().filePath("missing.kbo"), m_dir().filePath("folder.kbo")}) {
        m_answer = name;
        m_program->window().menus().MenuFileLoad->trigger();
        // A successful load adds a history entry and requests a render, so these two unchanged
        // values show that nothing was loaded.
        QCOMPARE(m_program->state.VerlaufTop, before.VerlaufTop);
        QCOMPARE(m_program->control().CalcStartRequest(), requested);
    }
}

void TestFileCommands::shortFileChangesOnlyWhatItHolds() {
    writeFile(m_dir().filePath("half.kbo"), "0.5\r\n");
    KurboMainModul& s = m_program->state;
    RenderControl& c = m_program->control();
    const KurboMainModul before = s;
    m_answer = m_dir().filePath("half.kbo");
    m_program->window().menus().MenuFileLoad->trigger();
    // The file ends after its first number, so only the left edge changes, but it still counts as
    // a load with a history entry and a render.
    QCOMPARE(s.ausschnitt.RealMin, 0.5);
    QCOMPARE(s.ausschnitt.RealMax, before.ausschnitt.RealMax);
    QCOMPARE(s.ausschnitt.ImagMin, before.ausschnitt.ImagMin);
    QCOMPARE(s.Rechentiefe, before.Rechentiefe);
    QCOMPARE(s.VerlaufTop, before.VerlaufTop + 1);
    QVERIFY(c.CalcStartRequest());

    // Out of range and not a number: brought into range, or kept.
    writeFile(m_dir().filePath("odd.kbo"), "abc,1\r\n-1,1\r\n99999\r\n-4,0\r\n");
    m_answer = m_dir().filePath("odd.kbo");
    m_program->window().menus().MenuFileLoad->trigger();
    // "abc" keeps the 0.5 of the previous load, 99999 is cut to 32766, -4 is raised to 0 and the
    // smoothing of 0 to 1.
    QCOMPARE(s.ausschnitt.RealMin, 0.5);
    QCOMPARE(s.ausschnitt.RealMax, 1.0);
    QCOMPARE(s.Rechentiefe, 32766);
    QCOMPARE(s.FarbOffset, 0);
    QCOMPARE(s.FarbGlaettung, 1);
}

void TestFileCommands::saveWithBitmapWritesBothFiles() {
    m_answer = m_dir().filePath("bild.bmp");
    m_program->window().menus().MenuFileSave->trigger();
    QCOMPARE(m_titles, QStringList{"Parameter und Bitmap speichern"});
    QVERIFY(QFile::exists(m_dir().filePath("bild.kbo")));
    const QImage written(m_dir().filePath("bild.bmp"), "BMP");
    const QImage& picture = m_program->window().grafik().image();
    QCOMPARE(written.size(), picture.size());
    // QImage's comparison also looks at the pixel format, so both sides are brought to the same
    // one and only the colours count.
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32),
             picture.convertToFormat(QImage::Format_RGB32));
    // Another program's reader takes it too, with the picture's size and 24 bits a pixel.
    QProcess identify;
    identify.start("/usr/bin/identify",
                   {"-format", "%m %w %h %[bit-depth] %[channels]", m_dir().filePath("bild.bmp")});
    // Also false when the tool cannot be started, so this test needs ImageMagick installed at that
    // path.
    QVERIFY(identify.waitForFinished());
    QCOMPARE(identify.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(),
             QString("BMP3 %1 %2 8 srgb").arg(picture.width()).arg(picture.height()));

    // Saving again replaces both files without asking.
    m_program->state.Rechentiefe = 77;
    m_program->window().menus().MenuFileSave->trigger();
    // The line ends on both sides make 77 a whole line, not part of a longer number.
    QVERIFY(readAll(m_dir().filePath("bild.kbo")).contains("\r\n77\r\n"));
    QVERIFY(m_messages.isEmpty());
}

void TestFileCommands::failedSaveShowsOnceAndKeepsOldFiles() {
    // The bitmap's name is a folder: the parameter file is written, the bitmap fails.
    writeFile(m_dir().filePath("x.kbo"), "old");
    QVERIFY(QDir(m_dir().path()).mkdir("x.bmp"));
    m_answer = m_dir().filePath("x.kbo");
    m_program->window().menus().MenuFileSave->trigger();
    // One message although the command writes two files; the parameter file's new content below
    // shows that it was written despite the bitmap's failure.
    QCOMPARE(m_messages, QStringList{"Speichervorgang abgebrochen !"});
    QVERIFY(readAll(m_dir().filePath("x.kbo")).startsWith("-2,1.2\r\n"));
    QVERIFY(QFileInfo(m_dir().filePath("x.bmp")).isDir());

    // A folder nobody may write to, root included: nothing is written, one message.
    m_messages.clear();
    m_answer = "/proc/kurbo-no-such-folder/y.kbo";
    m_program->window().menus().MenuParaSave->trigger();
    QCOMPARE(m_messages, QStringList{"Speichervorgang abgebrochen !"});
}

// Supplies a main() with a QApplication, which the program's widgets need.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
