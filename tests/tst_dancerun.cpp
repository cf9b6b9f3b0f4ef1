// labels: threaded
// A group with music run online from the window on the console simulator: the music
// starts with the robot's first frame, the playhead and the drift follow the reports,
// and the music stops with the run.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include "core/audio/clicktrack.h"
#include "core/audio/wavfile.h"
#include "core/i18n/languageTool.h"
#include "engine/audio/musicplayer.h"
#include "engine/audio/musicsync.h"
#include "core/document/framedocument.h"
#include "engine/robotsession.h"
#include "tests/support/formchild.h"
#include "tests/support/testwindow.h"
#include "window/documentsession.h"
#include "window/mainwindow.h"
#include "window/timeline/timelinecontroller.h"
#include "window/timeline/timelineview.h"

class DanceRunTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void onlineRunStartsTheMusicWithTheRobot();

private:
    ConnectedWindow m_fx;
};

void DanceRunTest::initTestCase()
{
    Q_INIT_RESOURCE(resource);
    LanguageTool::loadTables();
}

void DanceRunTest::onlineRunStartsTheMusicWithTheRobot()
{
    m_fx.start();
    MainWindow &w = *m_fx.window;
    QList<ActionInfo> frames;
    for (int i = 0; i < 6; ++i) {
        ActionInfo frame;
        frame.duration = 300;
        frame.servoPos[0] = 1300 + 40 * i;
        frames << frame;
    }
    w.document().resetFrames(frames);
    QTemporaryDir dir;
    ClickTrack track;
    track.bpm = 100;
    track.silenceSeconds = 0.4;
    track.lengthSeconds = 5;
    track.sampleRate = 22050;
    const std::vector<char> wav = WavFile::write(track.render());
    const QString song = dir.filePath(QStringLiteral("song.wav"));
    QFile file(song);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(wav.data(), qint64(wav.size()));
    file.close();
    TimelineController &timeline = w.timeline();
    QSignalSpy changed(&timeline, &TimelineController::trackChanged);
    timeline.openAudioFile(song);
    QVERIFY(changed.wait(20000));
    timeline.setOffset(-400); // the first click with the first frame

    MusicPlayer &music = timeline.player();
    QList<bool> playingAtReport;
    QList<qint64> groupAtReport;
    connect(&w.session(), &RobotSession::runProgress, this, [&](int) {
        // The window hears the report first: the music runs from then on.
        QMetaObject::invokeMethod(
            this,
            [&] {
                playingAtReport << music.isPlaying();
                groupAtReport << timeline.sync().groupPosition();
            },
            Qt::QueuedConnection);
    });
    QSignalSpy ended(&w.session(), &RobotSession::runEnded);
    QVERIFY(!music.isPlaying());
    formWidget<QPushButton>(w, "Button_Run")->click();
    QTRY_VERIFY_WITH_TIMEOUT(music.isPlaying(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(formWidget<QLabel>(w, "timelineStatus")->text().contains(QStringLiteral("ms")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(timeline.view()->playhead() > 300, 10000);
    QVERIFY(ended.wait(20000));
    QTRY_VERIFY(!music.isPlaying());
    QCOMPARE(playingAtReport.size(), frames.size());
    for (int row = 0; row < playingAtReport.size(); ++row) {
        QVERIFY(playingAtReport.at(row));
        // Within the tolerance of where the robot stands (frame row starts at 300 row).
        QVERIFY2(std::abs(groupAtReport.at(row) - 300 * row) <= MusicSync::driftTolerance + 20,
                 qPrintable(QStringLiteral("row %1 at %2").arg(row).arg(groupAtReport.at(row))));
    }
    w.documentSession().undoStack().setClean();
    w.document().setMarkedRow(-1);
    m_fx.verifyDialogs();
    m_fx.reset();
}

QTEST_MAIN(DanceRunTest)
#include "tst_dancerun.moc"
