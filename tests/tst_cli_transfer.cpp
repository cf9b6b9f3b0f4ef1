// labels: threaded
// links: engine
// strider-cli's slots, fetch and backup run as a program against the robot console
// simulator: what each prints, writes and exits with.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "core/document/actiondocument.h"
#include "core/i18n/languageTool.h"
#include "tests/support/cliprocess.h"
#include "tests/support/privatemount.h"
#include "tests/support/robotsim.h"

namespace {

// A document of frames whose values tell them apart.
QString documentOf(int frames)
{
    // Durations rise by 100 per frame and positions by 10 per frame and 1 per servo: frame 1 lasts
    // 200 ms and has its servo 2 at 1012. A lost, repeated or swapped frame thus changes the text.
    QList<ActionInfo> list;
    for (int i = 0; i < frames; ++i) {
        ActionInfo frame;
        frame.duration = 100 * (i + 1);
        for (int s = 0; s < ActionInfo::servoCount; ++s)
            frame.servoPos[std::size_t(s)] = 1000 + 10 * i + s;
        list << frame;
    }
    return ActionDocument::write(list);
}

// The form in which these tests put a group on the robot: lines end in a carriage return instead
// of a newline. One byte replaces one byte, so the size is that of the UTF-8 document.
QByteArray storedBytes(const QString &document)
{
    QByteArray bytes = document.toUtf8();
    bytes.replace('\n', '\r');
    return bytes;
}

// A file that can't be opened reads as empty, so a comparison with non-empty content also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CliTransferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() before and cleanup() after each test function, and for each row of a
    // data-driven one.
    void init();
    void cleanup();

    void slotsListsStoredGroups();
    void slotsAsJson();
    void slotsWithNothingStored();
    void fetchPrintsTheDocumentAsSaved_data();
    void fetchPrintsTheDocumentAsSaved();
    void fetchIntoFile();
    void fetchFailures_data();
    void fetchFailures();
    void backupSavesEveryGroup_data();
    void backupSavesEveryGroup();
    void backupLeavesAGroupBeyondTheLimit();
    void awkwardNamesDoNotSpoilTheListing();
    void fullDiskKeepsTheOldFiles_data();
    void fullDiskKeepsTheOldFiles();
    void wrongCallsSendNothing_data();
    void wrongCallsSendNothing();

private:
    CliRun run(const QStringList &arguments);
    void store(const QString &name, const QByteArray &bytes);

    // Shared by the whole run, unlike the simulator, so tests and rows see files that earlier ones
    // left here.
    QTemporaryDir m_files;
    // Replaced for each test or row, so that stored groups and the transcript don't carry over.
    std::unique_ptr<RobotSim> m_sim;
};

void CliTransferTest::initTestCase()
{
    LanguageTool::setResourceBase(QStringLiteral(STRIDER_SOURCE_DIR));
    LanguageTool::loadTables();
    QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath() + QStringLiteral(" is not built")));
    QVERIFY(m_files.isValid());
}

void CliTransferTest::init()
{
    m_sim = std::make_unique<RobotSim>();
    QVERIFY(m_sim->start({QStringLiteral("--qzbot-ready")}));
}

// Runs after a failed test too, so the simulator is ended before init() starts the next one.
void CliTransferTest::cleanup()
{
    m_sim.reset();
}

// Puts the simulator's port in front of the arguments, so a test gives only the command and its
// options. The simulator must be running, as its port path is read here.
CliRun CliTransferTest::run(const QStringList &arguments)
{
    return runCli(m_files.path(), QStringList{QStringLiteral("--port"), m_sim->portPath()} + arguments,
                  cliEnvironment(), 60000);
}

// Writes straight into the folder behind the simulated robot, without going through the console,
// so the transcript shows nothing of it. The file is closed on return, before the program lists or
// reads it.
void CliTransferTest::store(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(m_sim->fsDir()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

void CliTransferTest::slotsListsStoredGroups()
{
    // Slot 12 is stored before slot 3, and the expected listing is ordered by number. Ordered as
    // text, "12" would come before "3".
    store(QStringLiteral("12.rob"), QByteArray(40, 'x'));
    store(QStringLiteral("3.rob"), "abc");
    // Neither this name nor the next is a number followed by .rob, so neither may be listed as a
    // slot.
    store(QStringLiteral("runonline.rob"), "abc");
    store(QStringLiteral("5.rob.part"), "abc");
    const CliRun result = run({QStringLiteral("slots")});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.outBytes, QByteArray("3\t3\n12\t40\n"));
    QCOMPARE(result.err, QString());
}

void CliTransferTest::slotsAsJson()
{
    store(QStringLiteral("3.rob"), "abc");
    // 255 is the highest slot that the program accepts, and a file of zero bytes is still a stored
    // group with size 0.
    store(QStringLiteral("255.rob"), QByteArray());
    // Here --json stands before the command, while slotsWithNothingStored() puts it after; both
    // places must work.
    const CliRun result = run({QStringLiteral("--json"), QStringLiteral("slots")});
    QCOMPARE(result.status, 0);
    const QJsonArray listed =
        QJsonDocument::fromJson(result.outBytes).object().value(QStringLiteral("slots")).toArray();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.at(0).toObject().value(QStringLiteral("slot")).toInt(), 3);
    QCOMPARE(listed.at(0).toObject().value(QStringLiteral("size")).toInt(), 3);
    QCOMPARE(listed.at(1).toObject().value(QStringLiteral("slot")).toInt(), 255);
    QCOMPARE(listed.at(1).toObject().value(QStringLiteral("size")).toInt(), 0);
}

void CliTransferTest::slotsWithNothingStored()
{
    const CliRun result = run({QStringLiteral("slots")});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.outBytes, QByteArray());
    // The remark goes to the error output and the status stays 0, so a script reading the listing
    // just gets no lines.
    QCOMPARE(result.err, en("cli_slots_none") + QLatin1Char('\n'));
    const CliRun json = run({QStringLiteral("slots"), QStringLiteral("--json")});
    QCOMPARE(json.outBytes, QByteArray("{\"slots\":[]}\n"));
}

void CliTransferTest::fetchPrintsTheDocumentAsSaved_data()
{
    QTest::addColumn<QStringList>("mode");
    // How the file was read: by statements, or by a program in raw-paste or raw mode.
    QTest::addColumn<QString>("went");
    QTest::newRow("auto") << QStringList() << "raw-paste";
    QTest::newRow("paste") << QStringList{"--mode", "paste"} << "raw-paste";
    // The joined form of the option, where the other rows give the mode as a separate argument.
    QTest::newRow("raw") << QStringList{"--mode=raw"} << "raw";
    QTest::newRow("prompt") << QStringList{"--mode", "prompt"} << "prompt";
}

void CliTransferTest::fetchPrintsTheDocumentAsSaved()
{
    QFETCH(QStringList, mode);
    QFETCH(QString, went);
    const QString document = documentOf(9);
    store(QStringLiteral("7.rob"), storedBytes(document));
    const CliRun result = run(QStringList{QStringLiteral("fetch"), QStringLiteral("7")} + mode);
    QCOMPARE(result.status, 0);
    // Byte for byte the document with newlines again, although the robot held it with carriage
    // returns.
    QCOMPARE(result.outBytes, document.toUtf8());
    QCOMPARE(result.err, QString());
    // This statement is looked for in the transcript and must occur in prompt mode only. It is
    // matched as text, so a change in how the program words it must be followed here.
    const QString readByStatement = QStringLiteral("fr = open('7.rob','rb')");
    QCOMPARE(m_sim->transcript().contains(readByStatement), went == QLatin1String("prompt"));
    bool readByProgram = false;
    // Looks for a program that names the file and was sent in the expected mode. One match is
    // enough, and later entries don't undo it. In the prompt row there must be none.
    for (const RobotSim::Entry &entry : m_sim->entries()) {
        if (entry.kind.isEmpty() && entry.line.contains(QLatin1String("n='7.rob'")))
            readByProgram = readByProgram || entry.mode == went;
    }
    QCOMPARE(readByProgram, went != QLatin1String("prompt"));
}

void CliTransferTest::fetchIntoFile()
{
    const QString document = documentOf(30);
    store(QStringLiteral("200.rob"), storedBytes(document));
    const QString path = m_files.filePath(QStringLiteral("out.rob"));
    const CliRun result = run({QStringLiteral("fetch"), QStringLiteral("200"), QStringLiteral("-o"), path});
    QCOMPARE(result.status, 0);
    // With -o the document goes to the file alone.
    QCOMPARE(result.outBytes, QByteArray());
    QCOMPARE(readFile(path), document.toUtf8());
}

void CliTransferTest::fetchFailures_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("message");
    // No bytes means that fetchFailures() stores no file at all, so slot 4 is absent rather than
    // present with size 0.
    QTest::newRow("empty slot") << QByteArray() << en("cli_slot_empty", QStringLiteral("4"));
    // The byte 0xff occurs nowhere in valid UTF-8, so this content can't be decoded as text.
    QTest::newRow("not UTF-8") << QByteArray("{\xff}") << en("cli_fetch_not_text", QStringLiteral("4"));
    // Readable text that isn't JSON: the message carries the parser's reason after a colon.
    QTest::newRow("no action document") << QByteArray("print('hi')\r")
                                        << en("cli_fetch_not_group", QStringLiteral("4")) + QStringLiteral(": ") +
                                               en("file_not_json");
}

void CliTransferTest::fetchFailures()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, message);
    if (!stored.isEmpty())
        store(QStringLiteral("4.rob"), stored);
    const QString path = m_files.filePath(QStringLiteral("failed.rob"));
    const CliRun result = run({QStringLiteral("fetch"), QStringLiteral("4"), QStringLiteral("-o"), path});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, message + QLatin1Char('\n'));
    // A failed fetch must not leave even an empty file. The rows share this path, so a leftover
    // from one would also fail the next.
    QVERIFY(!QFile::exists(path));
}

void CliTransferTest::backupSavesEveryGroup_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::newRow("auto") << QStringList();
    QTest::newRow("raw") << QStringList{"--mode", "raw"};
    QTest::newRow("prompt") << QStringList{"--mode", "prompt"};
}

void CliTransferTest::backupSavesEveryGroup()
{
    QFETCH(QStringList, mode);
    const QString one = documentOf(2);
    const QString two = documentOf(5);
    store(QStringLiteral("1.rob"), storedBytes(one));
    store(QStringLiteral("40.rob"), storedBytes(two));
    // 0xe9 opens a UTF-8 sequence of three bytes, but the content ends there, so it isn't valid
    // text.
    store(QStringLiteral("41.rob"), QByteArray("caf\xe9"));
    store(QStringLiteral("runonline.rob"), storedBytes(one));
    // None of these nested folders exists at the first row, so backup has to create them. The
    // later rows write over the files of the row before.
    const QString dir = m_files.filePath(QStringLiteral("backup/of/robot"));
    const CliRun result = run(QStringList{QStringLiteral("backup"), dir} + mode);
    // The unreadable group is named; the others are saved all the same.
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, en("cli_fetch_not_text", QStringLiteral("41")) + QLatin1Char('\n'));
    QCOMPARE(readFile(QDir(dir).filePath(QStringLiteral("1.rob"))), one.toUtf8());
    QCOMPARE(readFile(QDir(dir).filePath(QStringLiteral("40.rob"))), two.toUtf8());
    QStringList files = QDir(dir).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("1.rob"), QStringLiteral("40.rob")}));
    // Standard output names each saved file on its own line in slot order, and leaves out slot 41,
    // which failed.
    QCOMPARE(result.out, QDir(dir).filePath(QStringLiteral("1.rob")) + QLatin1Char('\n') +
                             QDir(dir).filePath(QStringLiteral("40.rob")) + QLatin1Char('\n'));
}

void CliTransferTest::backupLeavesAGroupBeyondTheLimit()
{
    const QString one = documentOf(2);
    store(QStringLiteral("1.rob"), storedBytes(one));
    // Sparse: the listing says 129 MiB, nothing is written.
    QFile huge(QDir(m_sim->fsDir()).filePath(QStringLiteral("7.rob")));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(129) * 1024 * 1024));
    huge.close();
    const QString dir = m_files.filePath(QStringLiteral("backup-limit"));
    const CliRun result = run({QStringLiteral("backup"), dir});
    QCOMPARE(result.status, 1);
    // 129 × 1024 × 1024 is 135266304 bytes, shown as 129.0 MiB against the limit of 128.0 MiB. The
    // oversized group costs status 1, yet slot 1 is still saved.
    QCOMPARE(
        result.err,
        en("cli_fetch_not_group", QStringLiteral("7")) + QStringLiteral(": ") +
            en("group_too_large").arg(QStringLiteral("129.0"), QStringLiteral("135266304"), QStringLiteral("128.0")) +
            QLatin1Char('\n'));
    QCOMPARE(readFile(QDir(dir).filePath(QStringLiteral("1.rob"))), one.toUtf8());
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("1.rob")});
}

void CliTransferTest::awkwardNamesDoNotSpoilTheListing()
{
    // A name whose bytes are not UTF-8 and one with a C1 control: neither is a slot, and
    // neither may spoil the listing of the others.
    const QString one = documentOf(2);
    store(QStringLiteral("3.rob"), storedBytes(one));
    // The names go through fopen() as raw bytes, because a QString can't be relied on to carry
    // bytes that aren't UTF-8 unchanged into a file name.
    const QByteArray fs = QFile::encodeName(m_sim->fsDir());
    // The first literal is split because a hex escape takes in every hex digit after it, and the 3
    // of "3.rob" would become part of \xfe. The bytes c2 85 are the UTF-8 form of U+0085.
    for (const QByteArray &name : {QByteArray("\xff\xfe"
                                              "3.rob"),
                                   QByteArray("a\xc2\x85"
                                              ".rob")}) {
        std::FILE *file = std::fopen((fs + '/' + name).constData(), "wb");
        QVERIFY(file);
        std::fputs("x", file);
        std::fclose(file);
    }
    CliRun result = run({QStringLiteral("slots")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QStringLiteral("3\t%1\n").arg(storedBytes(one).size()));

    const QString dir = m_files.filePath(QStringLiteral("awkward"));
    // Status 0 shows that backup passes over the two odd names instead of counting them as groups
    // that failed.
    result = run({QStringLiteral("backup"), dir});
    QCOMPARE(result.status, 0);
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("3.rob")});
}

void CliTransferTest::fullDiskKeepsTheOldFiles_data()
{
    QTest::addColumn<QString>("command"); // shell, with $D the full folder
    // Name of the file that holds "old" beforehand and must hold it afterwards.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("fill"); // dd's count of 4 KiB blocks; empty: until the disk is full
    // The disk of 64 KiB has 16 blocks of 4 KiB. "old" takes one and the fill takes 13, which
    // leaves two, or 8 KiB, for a new file. With an empty count nothing is left.
    for (const QString &fill : {QString(), QStringLiteral("13")}) {
        // With 13 blocks taken, part of the group fits: the disk fills during the write.
        const char *how = fill.isEmpty() ? "full" : "filling";
        QTest::newRow(qPrintable(QStringLiteral("fetch -o, %1").arg(QLatin1String(how))))
            << "\"$CLI\" --port \"$PORT\" fetch 3 -o \"$D/3.rob\""
            << "3.rob" << fill;
        QTest::newRow(qPrintable(QStringLiteral("backup, %1").arg(QLatin1String(how))))
            << "\"$CLI\" --port \"$PORT\" backup \"$D\""
            << "3.rob" << fill;
    }
}

void CliTransferTest::fullDiskKeepsTheOldFiles()
{
    QFETCH(QString, command);
    QFETCH(QString, written);
    QFETCH(QString, fill);
    QString why;
    // Mounting a small disk needs a mount namespace of its own. Where that can't be had, the test
    // is skipped with the reason.
    const QString unshare = privateMountTool(&why);
    if (unshare.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    store(QStringLiteral("3.rob"), storedBytes(documentOf(40)));
    // The results are written beside this folder, as disk.err, disk.status and so on. The mounted
    // disk is full and seen only inside the namespace, so what it holds must be copied out before
    // the shell ends.
    const QString folder = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(folder));
    // Under set -e a failed mount ends the script with an error, while dd may fail, since filling
    // the disk is its purpose. The command under test is expected to fail, so set +e comes before
    // it, and its status must be saved by the very next command.
    const QString script = QStringLiteral("set -e\n"
                                          "mount -t tmpfs -o size=64k tmpfs \"$D\"\n"
                                          "printf old > \"$D/%1\"\n"
                                          "dd if=/dev/zero of=\"$D/fill\" bs=4096 %3 2>/dev/null || true\n"
                                          "set +e\n"
                                          "%2 >/dev/null 2>\"$D.err\"\n"
                                          "echo \"status $?\" > \"$D.status\"\n"
                                          "cp \"$D/%1\" \"$D.after\"\n"
                                          "ls -A \"$D\" > \"$D.list\"\n")
                               .arg(written, command, fill.isEmpty() ? QString() : QStringLiteral("count=") + fill);
    QProcess shell;
    // Paths reach the script as variables, so they need no quoting inside its text. The fixed
    // locale also keeps the order of the ls output the same everywhere.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("D"), folder);
    environment.insert(QStringLiteral("CLI"), cliPath());
    environment.insert(QStringLiteral("PORT"), m_sim->portPath());
    shell.setProcessEnvironment(environment);
    // Private propagation keeps the mount from showing outside the namespace, and it disappears
    // with the last process in there, so nothing has to be unmounted.
    shell.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                          QStringLiteral("sh"), QStringLiteral("-c"), script});
    QVERIFY(shell.waitForFinished(60000));
    // Catches a setup that failed under set -e. How the program itself ended is in the status
    // file, checked next.
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(readFile(folder + QStringLiteral(".status")), QByteArray("status 1\n"));
    const QString error = QString::fromUtf8(readFile(folder + QStringLiteral(".err")));
    QVERIFY2(error.contains(en("cli_write_fail", folder + QStringLiteral("/3.rob: ") + en("disk_full"))),
             qPrintable(error));
    // The old file is whole, and no temporary is left beside it.
    QCOMPARE(readFile(folder + QStringLiteral(".after")), QByteArray("old"));
    // ls -A lists names with a leading dot too, so a hidden temporary would show up here.
    const QByteArray listed = readFile(folder + QStringLiteral(".list"));
    QCOMPARE(listed, QByteArray("3.rob\nfill\n"));
}

void CliTransferTest::wrongCallsSendNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("fetch without a slot") << QStringList{"fetch"} << en("cli_command_usage", "fetch N [-o FILE]");
    // 0 and 256 lie just outside the range of slots, 1 to 255.
    QTest::newRow("fetch slot 0") << QStringList{"fetch", "0"} << en("cli_bad_slot", "0");
    QTest::newRow("fetch slot 256") << QStringList{"fetch", "256"} << en("cli_bad_slot", "256");
    QTest::newRow("fetch two slots") << QStringList{"fetch", "1", "2"} << en("cli_command_usage", "fetch N [-o FILE]");
    // The target folder has to be checked before the robot is contacted, since this row too
    // demands an empty transcript.
    QTest::newRow("fetch into a missing folder") << QStringList{"fetch", "1", "-o", "/nonexistent-folder/x.rob"}
                                                 << en("cli_write_fail", "/nonexistent-folder/x.rob");
    QTest::newRow("slots with an argument") << QStringList{"slots", "1"} << en("cli_command_usage", "slots [--json]");
    QTest::newRow("backup without a folder") << QStringList{"backup"} << en("cli_command_usage", "backup DIR");
    // The path exists but isn't a folder, so it can't be used or created as one.
    QTest::newRow("backup into a file") << QStringList{"backup", "/dev/null"} << en("cli_backup_dir_fail", "/dev/null");
    QTest::newRow("unknown option") << QStringList{"slots", "--all"} << en("cli_unknown_option", "--all");
    QTest::newRow("bad language") << QStringList{"--lang", "fr", "slots"} << en("cli_bad_lang", "fr");
    QTest::newRow("unknown mode") << QStringList{"fetch", "1", "--mode", "fast"} << en("cli_bad_mode", "fast");
    // --mode as the last argument has no value, and the message then carries an empty name.
    QTest::newRow("mode without a name") << QStringList{"backup", "dir", "--mode"} << en("cli_bad_mode", "");
    // fetch and backup know this option; for slots it counts as unknown even with a valid mode.
    QTest::newRow("mode of a command that transfers nothing")
        << QStringList{"slots", "--mode", "raw"} << en("cli_unknown_option", "--mode");
}

void CliTransferTest::wrongCallsSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliRun result = run(arguments);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.err, message + QLatin1Char('\n'));
    // Runs the event loop for a moment, so that anything the program did send can still reach the
    // transcript before it is found empty.
    QTest::qWait(100);
    QVERIFY(m_sim->transcript().isEmpty());
}

QTEST_MAIN(CliTransferTest)
#include "tst_cli_transfer.moc"
