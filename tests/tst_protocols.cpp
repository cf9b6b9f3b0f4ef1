// links: engine
#include <QTest>

#include "core/console/fileupload.h"
#include "core/console/robotfiles.h"
#include "core/console/statements.h"
#include "engine/protocol/consolebanner.h"
#include "engine/protocol/filetransfer.h"
#include "engine/protocol/handshake.h"
#include "engine/protocol/posing.h"
#include "engine/protocol/runmonitor.h"
#include "engine/protocol/slotfiles.h"
#include "tests/support/scriptedchannel.h"

// The console protocols without a port or a thread: each runs against a scripted console
// (what it prints for each statement) and its outcome and the statements it sent are checked.
using Rules = QList<ScriptedChannel::Rule>;
// Runs the console protocols row by row: a _data slot builds the console's answers and the
// expected outcome, and the slot of the same name loads them into a fresh ScriptedChannel, runs
// one protocol object on it and compares. Answers are chosen by the start of a statement, or taken
// in turn for key presses and for the run monitor's reads. The channel's record of what was sent
// then shows the order of steps and the clean-up, which the return value alone would hide. The
// metatype lets a list of rules travel as a test column.
Q_DECLARE_METATYPE(ScriptedChannel::Rule)

namespace {
// The last line, with its ENOENT, is what tells a missing file from other errors: the same
// traceback shape with another last line must lead to a different outcome in the erase rows.
const QByteArray enoent = "Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
                          "OSError: [Errno 2] ENOENT";
const QByteArray full = "Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
                        "OSError: 28";
// Serves two protocols: in the handshake it means the control object has yet to be made, in a run
// it is a failure whose last line is reported.
const QByteArray nameError = "Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
                             "NameError: name 'qzbot' isn't defined";
const QString document = QStringLiteral("{\n    \"Actions\": []\n}\n");

// Answers statements that begin with prefix. With prompt false the output comes but the console's
// prompt does not, which the protocols must take as a statement with no whole answer, not as a
// success.
ScriptedChannel::Rule rule(const QString &prefix, const QByteArray &output, bool prompt = true)
{
    return ScriptedChannel::Rule{prefix, output, prompt, false};
}
// The last member makes the port itself fail on the matching statement, so there is no output to
// read. This differs from an error the console prints, and the protocols report the two
// differently.
ScriptedChannel::Rule failure(const QString &prefix)
{
    return ScriptedChannel::Rule{prefix, {}, true, true};
}
} // namespace

// Qt Test finds the private slots through the meta-object and pairs X with X_data by name, so
// renaming one without the other leaves a test without its rows. The two slots without a _data
// partner script their single case themselves.
class ProtocolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handshake_data();
    void handshake();
    void eraseOne_data();
    void eraseOne();
    void listing_data();
    void listing();
    void upload_data();
    void upload();
    void cancelledUploadLeavesTheTarget();
    void fetch_data();
    void fetch();
    void runMonitor_data();
    void runMonitor();
    void posingDefinesItsFunctionOncePerConnection();
    void banner_data();
    void banner();
};

// Rows for opening a connection: the default pose goes out first and its answer decides whether
// the control object must be made, then the positions are read. A statement without a rule counts
// as answered without an error, so "ready" needs a rule for the reading alone.
void ProtocolsTest::handshake_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<QList<int>>("positions"); // empty: no usable answer
    QTest::addColumn<bool>("created");         // the control object was made
    const QByteArray eight = "[1510, 1620, 1730, 1840, 1450, 1360, 1270, 1180]";
    const QList<int> values{1510, 1620, 1730, 1840, 1450, 1360, 1270, 1180};
    QTest::newRow("ready") << Rules{rule(Console::readPositions(), eight)} << values << false;
    // The NameError to the default pose is no failure here: the handshake creates the object and
    // goes on to read the same eight positions.
    QTest::newRow("fresh start") << Rules{rule(Console::defaultPose(), nameError), rule(Console::readPositions(), eight)}
                                 << values << true;
    QTest::newRow("port fails") << Rules{failure(Console::defaultPose())} << QList<int>() << false;
    // The bytes 0xff 0xfe cannot occur in UTF-8, so the first answer is unusable and the handshake
    // stops before it creates anything.
    QTest::newRow("not UTF-8") << Rules{rule(Console::defaultPose(), "\xff\xfe")} << QList<int>() << false;
    QTest::newRow("a reply with no list") << Rules{rule(Console::readPositions(), "None")} << QList<int>() << false;
    // Two whole numbers stand before the cut, but without the closing bracket the list may be
    // incomplete, so none of them may be used.
    QTest::newRow("a list without end") << Rules{rule(Console::readPositions(), "[1510, 1620")} << QList<int>()
                                        << false;
}

void ProtocolsTest::handshake()
{
    QFETCH(Rules, rules);
    QFETCH(QList<int>, positions);
    QFETCH(bool, created);
    ScriptedChannel console;
    console.rules = rules;
    // An absent answer and an empty list are folded together by value_or, which is why the failing
    // rows can expect an empty list.
    const std::optional<QList<int>> read = Handshake(console).connect();
    QCOMPARE(read.value_or(QList<int>()), positions);
    QCOMPARE(console.sent.contains(Console::createControlObject()), created);
    // value(0) gives an empty string when nothing was sent, where an index would assert. The check
    // also holds for the failing port: the statement is recorded although it got no answer.
    QCOMPARE(console.sent.value(0), Console::defaultPose());
}

// Rows for removing one file. The answer to the removal decides when it is whole; when it is not,
// the protocol asks for the file's size, since the removal may have taken effect without its
// answer arriving.
void ProtocolsTest::eraseOne_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<SlotFiles::Erase>("outcome");
    const QString remove = RobotFiles::removeStatement(QStringLiteral("3.rob"));
    const QString size = RobotFiles::sizeStatement(QStringLiteral("3.rob"));
    QTest::newRow("removed") << Rules{} << SlotFiles::Erase::Erased;
    QTest::newRow("no such file") << Rules{rule(remove, enoent)} << SlotFiles::Erase::SlotEmpty;
    QTest::newRow("another error") << Rules{rule(remove, full)} << SlotFiles::Erase::NotErased;
    // No whole answer to the removal: the file itself tells.
    QTest::newRow("unanswered, gone") << Rules{rule(remove, "", false), rule(size, enoent)} << SlotFiles::Erase::Erased;
    // A size, here 523, proves that the file exists, so the removal did not happen.
    QTest::newRow("unanswered, still there") << Rules{rule(remove, "", false), rule(size, "523")}
                                             << SlotFiles::Erase::NotErased;
    // Neither a number nor ENOENT: nothing is known about the file, and the outcome must say so
    // instead of choosing a side.
    QTest::newRow("unanswered, unclear") << Rules{rule(remove, "", false), rule(size, "garbage")}
                                         << SlotFiles::Erase::Unknown;
    // The interrupt precedes the removal, so a port that fails on it leaves the file untouched.
    // NotSent keeps this apart from Unknown, where the removal did go out.
    QTest::newRow("the port fails first") << Rules{failure(Console::interrupt())} << SlotFiles::Erase::NotSent;
}

void ProtocolsTest::eraseOne()
{
    QFETCH(Rules, rules);
    QFETCH(SlotFiles::Erase, outcome);
    ScriptedChannel console;
    console.rules = rules;
    // eraseOne returns an optional, so the expected value is wrapped to match; a result without a
    // value fails the row.
    QCOMPARE(SlotFiles(console).eraseOne(QStringLiteral("3.rob")), std::optional<SlotFiles::Erase>(outcome));
}

// Rows for reading the directory listing. Names ending in .rob or .rob.part are kept in the
// console's order, so leftovers of uploads can be erased too, while notes.rob.txt is left out
// because .rob is not its ending.
void ProtocolsTest::listing_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("erasable");
    const QString listing = RobotFiles::listingStatement();
    QTest::newRow("groups and others")
        << Rules{rule(listing, "[('1.rob', 523), ('notes.rob.txt', 4), ('runonline.rob', 9), ('2.rob.part', 3)]")}
        << true << QStringList{QStringLiteral("1.rob"), QStringLiteral("runonline.rob"), QStringLiteral("2.rob.part")};
    // An empty directory is a successful listing with no names, unlike the rows below, where there
    // is no listing at all.
    QTest::newRow("none") << Rules{rule(listing, "[]")} << true << QStringList();
    // The first entry's name can be read before the cut, yet a partial listing must not pass for
    // the whole one.
    QTest::newRow("cut") << Rules{rule(listing, "[('1.rob', 52")} << false << QStringList();
    QTest::newRow("error") << Rules{rule(listing, enoent)} << false << QStringList();
    // A hostile console must not fill the memory: a reply past its bound is no listing.
    QTest::newRow("too long") << Rules{rule(listing, "[('1.rob', 1)" + QByteArray(200000, ' ') + "]")} << false
                              << QStringList();
}

void ProtocolsTest::listing()
{
    QFETCH(Rules, rules);
    QFETCH(bool, listed);
    QFETCH(QStringList, erasable);
    ScriptedChannel console;
    console.rules = rules;
    const std::optional<QStringList> names = SlotFiles(console).listErasable();
    // Checked apart from the names, because an empty directory and a failed listing both compare
    // as an empty list below.
    QCOMPARE(names.has_value(), listed);
    QCOMPARE(names.value_or(QStringList()), erasable);
}

// Rows for storing a document: it is written to a temporary part file, the part's size is
// compared, and then one statement puts the part in the target's place. Up to that statement a
// failure removes the part and leaves the target alone; after it, the part is no longer removed.
void ProtocolsTest::upload_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<FileTransfer::Uploaded>("outcome");
    QTest::addColumn<bool>("renamed");    // the replacing statement went out
    QTest::addColumn<bool>("partRemoved"); // the temporary was removed afterwards
    const QString part = FileUpload::partName(QStringLiteral("1.rob"));
    // Taken from the same helper the upload relies on, so the rows stay right if the encoding or
    // the document changes.
    const QByteArray size = QByteArray::number(FileUpload::byteCount(document));
    const QString stat = RobotFiles::sizeStatement(part);
    const QString replace = RobotFiles::replaceStatement(part, QStringLiteral("1.rob"));
    const QString listing = RobotFiles::listingStatement();
    QTest::newRow("stored") << Rules{rule(stat, size)} << FileTransfer::Uploaded::Done << true << false;
    // Every piece was answered, but the file does not hold what was sent.
    QTest::newRow("size differs") << Rules{rule(stat, QByteArray::number(size.toInt() + 1))}
                                  << FileTransfer::Uploaded::Failed << false << true;
    // The size answer is correct on purpose: the outcome can then come from the error to the
    // write, not from the later comparison.
    QTest::newRow("a piece fails") << Rules{rule(QStringLiteral("fp.write("), full), rule(stat, size)}
                                   << FileTransfer::Uploaded::Failed << false << true;
    // Even though opening failed, the removal of the part is expected, as an unsuccessful open is
    // cleaned up like an unsuccessful write.
    QTest::newRow("open fails") << Rules{rule(QStringLiteral("fp = open("), full)} << FileTransfer::Uploaded::Failed
                                << false << true;
    // The rename's answer did not come: the listing tells what happened.
    QTest::newRow("rename unanswered, done")
        << Rules{rule(stat, size), rule(replace, "", false), rule(listing, "[('1.rob', " + size + ")]")}
        << FileTransfer::Uploaded::Done << true << false;
    // The part is still listed at its full size and 1.rob has 3 bytes, so the rename did not take
    // effect. The part stays, since the replacing statement had already gone out.
    QTest::newRow("rename unanswered, part left")
        << Rules{rule(stat, size), rule(replace, "", false),
                 rule(listing, "[('1.rob', 3), ('1.rob.part', " + size + ")]")}
        << FileTransfer::Uploaded::Failed << true << false;
    // Without a listing either result is possible, so the outcome is Unknown and the part is not
    // touched.
    QTest::newRow("rename unanswered, no listing")
        << Rules{rule(stat, size), rule(replace, "", false), rule(listing, "", false)}
        << FileTransfer::Uploaded::Unknown << true << false;
}

// Runs one upload and then reads the sent statements: whether the replacement went out and whether
// the part was removed are checked separately from the outcome, because the failing rows differ in
// just these.
void ProtocolsTest::upload()
{
    QFETCH(Rules, rules);
    QFETCH(FileTransfer::Uploaded, outcome);
    QFETCH(bool, renamed);
    QFETCH(bool, partRemoved);
    ScriptedChannel console;
    console.rules = rules;
    TransferSettings settings;
    // In this mode the pieces go out as fp.write( statements, which the rules can match by prefix.
    settings.mode = TransferSettings::Mode::Prompt;
    QList<int> progress;
    // The first callback asks whether to cancel and is left empty; the second receives the count
    // of pieces done.
    FileTransfer transfer(console, settings, {{}, [&progress](int done, int) { progress << done; }});
    QCOMPARE(transfer.upload(QStringLiteral("1.rob"), document), outcome);
    const QString part = FileUpload::partName(QStringLiteral("1.rob"));
    QCOMPARE(console.sent.contains(RobotFiles::replaceStatement(part, QStringLiteral("1.rob"))), renamed);
    QCOMPARE(console.sent.contains(RobotFiles::removeStatement(part)), partRemoved);
    // One report per chunk is expected when the upload is done. After a failure the number depends
    // on where it stopped, so it is not checked.
    if (outcome == FileTransfer::Uploaded::Done)
        QCOMPARE(progress.size(), FileUpload::chunks(document).size());
}

// Cancelling must take effect between pieces: the second progress report sets the flag, and the
// question before the next piece sees it. The upload then removes its part and leaves the target
// as it was.
void ProtocolsTest::cancelledUploadLeavesTheTarget()
{
    ScriptedChannel console;
    TransferSettings settings;
    settings.mode = TransferSettings::Mode::Prompt;
    bool cancel = false;
    // Twenty copies, 440 characters, make a document of more than two pieces; with a shorter one
    // the upload could finish before the cancellation was noticed.
    const QString longer = document.repeated(20);
    FileTransfer transfer(console, settings,
                          {[&cancel] { return cancel; }, [&cancel](int done, int) { cancel = done == 2; }});
    QCOMPARE(transfer.upload(QStringLiteral("1.rob"), longer), FileTransfer::Uploaded::Cancelled);
    const QString part = FileUpload::partName(QStringLiteral("1.rob"));
    int pieces = 0;
    for (const QString &statement : console.sent)
        pieces += statement.startsWith(QLatin1String("fp.write(")) ? 1 : 0;
    QCOMPARE(pieces, 2);
    QVERIFY(!console.sent.contains(RobotFiles::replaceStatement(part, QStringLiteral("1.rob"))));
    // The removal has to be the last statement: anything sent after it could leave a part behind
    // again.
    QCOMPARE(console.sent.constLast(), RobotFiles::removeStatement(part));
}

// Rows for reading a file back: its size is asked first, then pieces are read until they add up to
// it. With size 9 and the repeated 5-byte piece the total goes from 5 to 10 and misses 9, so the
// fetch fails.
void ProtocolsTest::fetch_data()
{
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    const QString stat = RobotFiles::sizeStatement(QStringLiteral("5.rob"));
    const QString read = RobotFiles::readStatement();
    QTest::newRow("read") << Rules{rule(stat, "5"), rule(read, "b'hello'")} << int(FileTransfer::Fetched::Read)
                          << QByteArray("hello");
    QTest::newRow("missing") << Rules{rule(stat, enoent)} << int(FileTransfer::Fetched::Missing) << QByteArray();
    // Other bytes than its size, or a piece that is no bytes literal: no document.
    QTest::newRow("longer than its size") << Rules{rule(stat, "9"), rule(read, "b'hello'")} << int(FileTransfer::Fetched::Failed)
                           << QByteArray();
    // The literal lacks its closing quote, so the piece is refused although three letters can be
    // read.
    QTest::newRow("garbled") << Rules{rule(stat, "5"), rule(read, "b'hel")} << int(FileTransfer::Fetched::Failed)
                             << QByteArray();
    // The literal is well formed, but 20000 bytes are far more than a file of 5 can hold or one
    // piece may bring.
    QTest::newRow("piece too long") << Rules{rule(stat, "5"), rule(read, "b'" + QByteArray(20000, 'a') + "'")}
                                    << int(FileTransfer::Fetched::Failed) << QByteArray();
}

void ProtocolsTest::fetch()
{
    QFETCH(Rules, rules);
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    // The same piece answers every read: the size says when the file is whole.
    ScriptedChannel console;
    console.rules = rules;
    TransferSettings settings;
    settings.mode = TransferSettings::Mode::Prompt;
    const FileTransfer::Fetched fetched = FileTransfer(console, settings, {}).fetch(QStringLiteral("5.rob"));
    QCOMPARE(int(fetched.kind), kind);
    QCOMPARE(fetched.bytes, bytes);
    // A file that was opened must be closed on failure as well as on success. A missing one was
    // never opened, so no closing statement is expected for it.
    if (kind != int(FileTransfer::Fetched::Missing))
        QCOMPARE(console.sent.constLast(), RobotFiles::closeReadStatement());
}

// Rows for following a run by the markers it prints. Marker numbers count from 1 and rows from 0,
// so $$>1<$$ gives row 0.
void ProtocolsTest::runMonitor_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<RunMonitor::End>("end");
    QTest::addColumn<QString>("errorLine");
    const int stored = int(RunMonitor::Kind::Stored);
    const int online = int(RunMonitor::Kind::Online);
    // The echoed statement and the prompt after it must not count as the end of the run. The end
    // marker is split, "$$>e" and then "nd<$$", so the monitor has to keep an unfinished marker
    // between reads.
    QTest::newRow("frames then the end")
        << stored << QList<QByteArray>{"qzbot.action_run('2')\r\n>>> $$>1<$$", "$$>2<$$\r\n$$>e", "nd<$$"}
        << QList<int>{0, 1} << RunMonitor::End::Finished << QString();
    QTest::newRow("an error") << stored << QList<QByteArray>{"Error: no action group '9.rob'\r\n>>> "} << QList<int>()
                              << RunMonitor::End::Failed << QStringLiteral("Error: no action group '9.rob'");
    // Markers stand side by side with no line end between them, and one read holds the whole run:
    // the three rows and the end must come out of it in order.
    QTest::newRow("online, all at once") << online << QList<QByteArray>{"$$>1<$$$$>2<$$$$>3<$$$$>end<$$"}
                                         << QList<int>{0, 1, 2} << RunMonitor::End::Finished << QString();
    // Of the whole traceback only the last line, which names the error, is reported.
    QTest::newRow("online, traceback") << online << QList<QByteArray>{nameError + "\r\n>>> "} << QList<int>()
                                       << RunMonitor::End::Failed
                                       << QStringLiteral("NameError: name 'qzbot' isn't defined");
}

void ProtocolsTest::runMonitor()
{
    QFETCH(int, kind);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<int>, rows);
    QFETCH(RunMonitor::End, end);
    QFETCH(QString, errorLine);
    ScriptedChannel console;
    console.reads = reads;
    RunMonitor monitor(RunMonitor::Kind(kind), 100);
    QList<int> seen;
    RunMonitor::Step step;
    // One step more than there are reads lets the monitor conclude after the last bytes. The bound
    // also stops the test if the end is not recognised.
    for (int i = 0; i <= reads.size() && step.end == RunMonitor::End::None; ++i) {
        step = monitor.step(console);
        // A step returns the rows found in that step, so they are collected over the run before
        // the comparison.
        seen << step.rows;
    }
    QCOMPARE(seen, rows);
    QCOMPARE(step.end, end);
    QCOMPARE(step.errorLine, errorLine);

    // A port that fails ends any run.
    console.open = false;
    QCOMPARE(RunMonitor(RunMonitor::Kind(kind)).step(console).end, RunMonitor::End::PortLost);
}

// Posing remembers whether the function was defined: the first pose brings the definition and the
// call, the next the call alone. A pose of two values instead of eight yields no statement.
void ProtocolsTest::posingDefinesItsFunctionOncePerConnection()
{
    Posing posing;
    const QList<int> pose{1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
    QCOMPARE(posing.statementsFor(pose), (QStringList{Console::defineStreamPose(), Console::streamPose(pose)}));
    QList<int> moved = pose;
    moved[2] = 1720;
    QCOMPARE(posing.statementsFor(moved), QStringList{Console::streamPose(moved)});
    QCOMPARE(posing.statementsFor({1500, 1500}), QStringList());
    // A new connection: the robot has to be given the function again.
    posing.forget();
    // The same pose was sent before, but after forget the definition comes first again, since the
    // call would otherwise name a function the robot does not know.
    QCOMPARE(posing.statementsFor(moved), (QStringList{Console::defineStreamPose(), Console::streamPose(moved)}));
}


using Replies = QList<std::optional<QByteArray>>;
using Keys = QList<QByteArray>;

// Rows for reading the start-up banner without a restart: Ctrl-A enters raw mode, and leaving it
// with Ctrl-B makes the console print the banner again. The first printed line is the result, and
// the keys show how the console was left.
void ProtocolsTest::banner_data()
{
    QTest::addColumn<Replies>("replies");  // what the console prints for each key, in turn
    QTest::addColumn<QString>("line");     // empty: no banner
    QTest::addColumn<Keys>("keys");        // what went to the console
    const QByteArray entered = "\r\nraw REPL; CTRL-B to exit\r\n>";
    const QByteArray banner = "\r\nMicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version\r\n"
                              "Type \"help()\" for more information.\r\n>>> ";
    const QString first = QStringLiteral("MicroPython v1.28.0 on 2026-12-15; linux [GCC 12.2.0] version");
    // One string stands for one sending; the recovery further down sends Ctrl-C and Ctrl-B
    // together as a single string.
    const Keys enterLeave{"\x01", "\x02"};
    QTest::newRow("raw mode and back") << Replies{entered, banner} << first << enterLeave;
    // Ctrl-A typed into the line: Ctrl-C drops it, and Ctrl-B is never sent.
    QTest::newRow("no raw mode") << Replies{QByteArray(), QByteArray(">>> ")} << QString() << Keys{"\x01", "\x03"};
    QTest::newRow("the port fails on entry") << Replies{std::nullopt} << QString() << Keys{"\x01"};
    // Once the port is gone, no recovery keys are expected after Ctrl-B.
    QTest::newRow("the port fails on leaving") << Replies{entered, std::nullopt} << QString() << enterLeave;
    QTest::newRow("back without a banner") << Replies{entered, QByteArray("\r\n>>> ")} << QString() << enterLeave;
    // Still in raw mode as far as is known: Ctrl-C and Ctrl-B bring the friendly prompt back.
    QTest::newRow("no prompt after Ctrl-B") << Replies{entered, QByteArray("\r\nMicroPython v1.2")} << QString()
                                            << Keys{"\x01", "\x02", "\x03\x02"};
    QTest::newRow("not UTF-8") << Replies{entered, QByteArray("\r\n\xff\xfe v1\r\n>>> ")} << QString() << enterLeave;
    // The escape and bell characters are dropped but the printable rest of the sequence stays, so
    // ESC[2JBoard becomes [2JBoard.
    QTest::newRow("control characters dropped")
        << Replies{entered, QByteArray("\r\n\x1b[2JBoard\x07 v2\r\n>>> ")} << QStringLiteral("[2JBoard v2")
        << enterLeave;
    // The 500 characters are cut to longestLine and still count as a banner, so an overlong line
    // shortens the result instead of voiding it.
    QTest::newRow("a long line is cut") << Replies{entered, QByteArray(500, 'v') + "\r\n>>> "}
                                        << QString(ConsoleBanner::longestLine, QLatin1Char('v')) << enterLeave;
}

void ProtocolsTest::banner()
{
    QFETCH(Replies, replies);
    QFETCH(QString, line);
    QFETCH(Keys, keys);
    ScriptedChannel console;
    console.keyReplies = replies;
    const std::optional<QString> read = ConsoleBanner(console).read();
    QCOMPARE(read.value_or(QString()), line);
    // A banner that was read is never empty: the reader must return no value rather than an empty
    // line.
    QCOMPARE(read.has_value(), !line.isEmpty());
    QCOMPARE(console.sentKeys, keys);
    // No statement goes out, above all no soft reset.
    QVERIFY(console.sent.isEmpty());
    for (const QByteArray &key : console.sentKeys)
        QVERIFY(!key.contains('\x04'));
}

QTEST_MAIN(ProtocolsTest)
#include "tst_protocols.moc"
