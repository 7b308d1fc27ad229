// Saving must never leave a damaged file behind. A program killed in the middle of saving a
// large bitmap over an existing one leaves the old file or the new one, complete; a save into
// a full file system shows its message once and leaves the files that were there intact.
//
// The kill test runs this executable a second time as the saving program (selected by the
// environment variable KURBO_SAVESAFETY_CHILD), so the kill hits the real save commands.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboProgram.h"
#include "dialogs/KurboParameterForm.h"
#include "platform/DeviceCaps.h"
#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace kurbo;
using namespace kurbo::testing;

namespace {

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Renders the picture for one of two states that differ in every pixel's colour.
void renderState(KurboProgram& program, char state) {
    dialogs::KurboParameterForm& form = program.paraForm();
    (state == 'A' ? form.OptionSW : form.OptionMehrFarben)->setChecked(true);
    program.state.FarbOffset = state == 'A' ? 3 : 7;
    program.control().requestRestart(FillMode::KeepWindow);
    settle(program);
}

std::unique_ptr<KurboProgram> startProgram(int width, int height) {
    auto program = std::make_unique<KurboProgram>();
    program->startUp();
    program->idlePass();
    program->window().setClientSize(width, height);
    program->state.Rechentiefe = 30;
    return program;
}

// The saving program: KURBO_SAVESAFETY_CHILD is "A:<name>" or "B:<name>" to save one state
// once, or "loop:<name>" to save state B over and over until it is killed.
int runChild(const QString& mode) {
    const QString kind = mode.section(':', 0, 0);
    const QString name = mode.section(':', 1);
    platform::SetMessageHook([](const QString& text, const QString&, QMessageBox::Icon) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    platform::SetFileDialogHook([name](const QString&, const QString&) { return name; });
    // A bitmap of about 13 MB, so that saving it takes a while.
    auto program = startProgram(2400, 1800);
    renderState(*program, kind == "A" ? 'A' : 'B');
    QAction* save = program->window().menus().MenuFileSave;
    if (kind != "loop") {
        save->trigger();
        return 0;
    }
    std::printf("saving\n");
    std::fflush(stdout);
    for (;;)
        save->trigger();
}

} // namespace

class TestSaveSafety : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void killedInTheMiddleOfSavingLeavesOldOrNew();
    void fullFileSystem_data();
    void fullFileSystem();

private:
    QStringList m_messages;
    QString m_answer;
    QString m_mounted;
};

void TestSaveSafety::init() {
    m_messages.clear();
    platform::SetMessageHook(
        [this](const QString& text, const QString& title, QMessageBox::Icon icon) {
            m_messages << text;
            QCOMPARE(title, QString("Kurbomännchengrafik"));
            QCOMPARE(icon, QMessageBox::Critical);
        });
    platform::SetFileDialogHook([this](const QString&, const QString&) { return m_answer; });
}

void TestSaveSafety::cleanup() {
    platform::SetMessageHook({});
    platform::SetFileDialogHook({});
    if (!m_mounted.isEmpty()) {
        ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
        m_mounted.clear();
    }
}

void TestSaveSafety::killedInTheMiddleOfSavingLeavesOldOrNew() {
    QTemporaryDir dir;
    const auto runOnce = [&](const QString& mode) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KURBO_SAVESAFETY_CHILD", mode);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    };
    runOnce("A:" + dir.filePath("a.kbo"));
    runOnce("B:" + dir.filePath("b.kbo"));
    const QByteArray oldBmp = readAll(dir.filePath("a.bmp"));
    const QByteArray newBmp = readAll(dir.filePath("b.bmp"));
    const QByteArray oldKbo = readAll(dir.filePath("a.kbo"));
    const QByteArray newKbo = readAll(dir.filePath("b.kbo"));
    QVERIFY(oldBmp.size() > 10'000'000);
    QCOMPARE(newBmp.size(), oldBmp.size());
    QVERIFY(oldBmp != newBmp);

    std::mt19937 rng(std::random_device{}());
    int keptOld = 0;
    int tookNew = 0;
    for (int round = 0; round < 8; ++round) {
        const QString target = dir.filePath("x.bmp");
        QVERIFY(writeAll(target, oldBmp));
        QVERIFY(writeAll(dir.filePath("x.kbo"), oldKbo));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KURBO_SAVESAFETY_CHILD", "loop:" + target);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        while (!child.canReadLine())
            QVERIFY2(child.waitForReadyRead(120000), "the saving program did not start saving");
        // Anywhere within the first few saves, so that most kills hit one in progress.
        QThread::msleep(std::uniform_int_distribution<int>(0, 400)(rng));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray bmp = readAll(target);
        QVERIFY2(bmp == oldBmp || bmp == newBmp,
                 qPrintable(QStringLiteral("round %1: a bitmap of %2 bytes, neither old nor new")
                                .arg(round)
                                .arg(bmp.size())));
        const QByteArray kbo = readAll(dir.filePath("x.kbo"));
        QVERIFY2(kbo == oldKbo || kbo == newKbo, kbo.constData());
        (bmp == oldBmp ? keptOld : tookNew) += 1;
    }
    std::printf("save safety: 8 kills, old bitmap kept %d times, new one complete %d times\n",
                keptOld, tookNew);
}

void TestSaveSafety::fullFileSystem_data() {
    QTest::addColumn<QString>("injection");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("room");
    // A small tmpfs really fills up; it needs the right to mount. A file size limit makes
    // the kernel refuse the same writes anywhere.
    QTest::newRow("parameters into a full tmpfs") << "tmpfs" << 0 << qint64(0);
    QTest::newRow("bitmap into a nearly full tmpfs") << "tmpfs" << 1 << qint64(16384);
    QTest::newRow("parameters over the file size limit") << "rlimit" << 0 << qint64(0);
    QTest::newRow("bitmap over the file size limit") << "rlimit" << 1 << qint64(4096);
}

void TestSaveSafety::fullFileSystem() {
    QFETCH(QString, injection);
    QFETCH(int, mode);
    QFETCH(qint64, room);

    QTemporaryDir dir;
    QString folder = dir.path();
    if (injection == "tmpfs") {
        folder = dir.filePath("small");
        QVERIFY(QDir().mkpath(folder));
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=512k") != 0)
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        m_mounted = folder;
    }

    auto program = startProgram(400, 300);
    renderState(*program, 'A');
    // The files of an earlier save, which a failed save must leave as they are.
    const QByteArray oldKbo = "-2,1.2\r\n-1.25,1.25\r\n50\r\n3,10\r\n";
    QImage oldPicture(40, 30, QImage::Format_RGB32);
    oldPicture.fill(Qt::darkCyan);
    QVERIFY(oldPicture.save(folder + "/x.bmp", "BMP"));
    const QByteArray oldBmp = readAll(folder + "/x.bmp");
    QVERIFY(writeAll(folder + "/x.kbo", oldKbo));

    struct rlimit saved {};
    if (injection == "tmpfs") {
        // Fill the file system up to the room the row leaves.
        QFile filler(folder + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        if (room > 0)
            QVERIFY(filler.resize(std::max<qint64>(0, filler.size() - room)));
    } else {
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit limit = saved;
        limit.rlim_cur = rlim_t(room);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

    m_answer = folder + "/x.kbo";
    const MenuBar& menus = program->window().menus();
    (mode == 1 ? menus.MenuFileSave : menus.MenuParaSave)->trigger();
    if (injection == "rlimit")
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);

    if (mode == 0)
        QCOMPARE(readAll(folder + "/x.kbo"), oldKbo);
    QCOMPARE(m_messages, QStringList{"Speichervorgang abgebrochen !"});
    QCOMPARE(readAll(folder + "/x.bmp"), oldBmp);
    if (mode == 0)
        QCOMPARE(readAll(folder + "/x.kbo"), oldKbo);
    else
        // The parameters fitted and were saved before the bitmap failed.
        QVERIFY(readAll(folder + "/x.kbo").startsWith("-2,1.2\r\n"));
    // No half-written temporary file is left behind.
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.removeAll("filler");
    QCOMPARE(left, QStringList({"x.bmp", "x.kbo"}));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable("KURBO_SAVESAFETY_CHILD");
    if (!child.isEmpty())
        return runChild(child);
    TestSaveSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savesafety.moc"
