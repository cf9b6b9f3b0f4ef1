// links: engine
// strider-cli against a WebREPL served by the simulator: the password taken from the
// environment, a refused one told and nothing sent, none at all without a terminal.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/console/fileupload.h"
#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/cliprocess.h"
#include "tests/support/robotsim.h"

namespace {

// Used in three places that must agree: the simulator's start, the row that succeeds, and the
// search of the output for a leak.
const QString password = QStringLiteral("w1fi-robot");

} // namespace

class CliWebReplTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordFromTheEnvironment_data();
    void passwordFromTheEnvironment();

private:
    // No value means that the variable is left unset, which is a different case from an empty
    // password.
    CliRun run(const QString &port, const std::optional<QString> &password, const QStringList &arguments);
    QTemporaryDir m_files;
};

void CliWebReplTest::initTestCase()
{
    QVERIFY(m_files.isValid());
    LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
    LanguageTool::loadTables();
}

// The variable is removed first, so that one set in the caller's environment can't supply a
// password in the row that needs none. English is fixed because the rows take their expected
// messages from the English table.
CliRun CliWebReplTest::run(const QString &port, const std::optional<QString> &typed, const QStringList &arguments)
{
    QProcessEnvironment environment = cliEnvironment();
    environment.remove(QStringLiteral("STRIDER_WEBREPL_PASSWORD"));
    if (typed)
        environment.insert(QStringLiteral("STRIDER_WEBREPL_PASSWORD"), *typed);
    return runCli(m_files.path(),
                  QStringList{QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--port"), port} +
                      arguments,
                  environment, 60000);
}

void CliWebReplTest::passwordFromTheEnvironment_data()
{
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // The error text is compared only when the status isn't 0, so it stays empty here.
    QTest::newRow("right") << std::optional<QString>(password) << 0 << QString();
    QTest::newRow("wrong") << std::optional<QString>(QStringLiteral("nope")) << 3
                           << LanguageTool::message(QStringLiteral("en"), QStringLiteral("webrepl_password_refused"));
    // The port isn't known while the rows are built. The address therefore keeps a %1, which the
    // test fills in once its simulator runs.
    QTest::newRow("none, no terminal") << std::optional<QString>() << 3
                                       << LanguageTool::message(QStringLiteral("en"), QStringLiteral("cli_webrepl_no_password"),
                                                                    QStringLiteral("127.0.0.1:%1"));
}

void CliWebReplTest::passwordFromTheEnvironment()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(int, status);
    QFETCH(QString, error);

    RobotSim sim;
    QVERIFY(sim.start({QStringLiteral("--qzbot-ready"), QStringLiteral("--webrepl"), QStringLiteral("0"),
                       QStringLiteral("--password"), password}));
    // Twelve frames with values of their own: frame 1 lasts 301 ms and has servo 2 at 1112.
    QList<ActionInfo> frames(12);
    for (int i = 0; i < frames.size(); ++i) {
        frames[i].duration = 300 + i;
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frames[i].servoPos[std::size_t(s)] = 1100 + i * 10 + s;
    }
    const QString document = ActionDocument::write(frames);
    const QString file = QDir(m_files.path()).filePath(QStringLiteral("walk.rob"));
    {
        // The inner block closes the file, and so flushes it, before the program reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(document.toUtf8());
    }
    const CliRun result = run(sim.portPath(), typed, {QStringLiteral("download"), file, QStringLiteral("--slot"), QStringLiteral("2")});
    QVERIFY2(result.status == status, qPrintable(result.err));
    // The password is never printed.
    QVERIFY(!result.err.contains(password));
    QVERIFY(!result.out.contains(password));
    if (status == 0) {
        // The robot must hold the converted form that FileUpload::storedBytes() gives, not the
        // document text itself.
        QCOMPARE(sim.robotFile(QStringLiteral("2.rob")), FileUpload::storedBytes(document));
    } else {
        // Takes what follows the last colon, so an address ending in ":1234" gives "1234".
        const QString port = sim.portPath().section(QLatin1Char(':'), -1);
        // Only the message about a missing password has the placeholder; the refusal is compared
        // as it stands.
        QCOMPARE(result.err.trimmed(), error.contains(QLatin1String("%1")) ? error.arg(port) : error);
        // Without a login nothing may have run on the console, and no file may have appeared in
        // slot 2.
        QVERIFY(sim.entries().isEmpty());
        QVERIFY(!QFile::exists(QDir(sim.fsDir()).filePath(QStringLiteral("2.rob"))));
    }
}

// Creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(CliWebReplTest)
#include "tst_cli_webrepl.moc"
