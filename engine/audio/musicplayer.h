#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QTimer;

// Plays the music of a group and tells where in it play stands. The position comes from a
// monotonic clock started with play, so it runs the same with and without a sound device
// (without one, nothing is heard and everything else works); a device only follows it.
class MusicPlayer : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    explicit MusicPlayer(QObject *parent = nullptr);
    ~MusicPlayer() override;

    // Tests drive time themselves; the default is a QElapsedTimer.
    void setClock(Clock clock);

    // The file to play; empty clears it. lengthMs: the sound's length.
    void setSource(const QString &path, qint64 lengthMs);
    QString source() const { return m_path; }
    // true when a sound device plays the music (false: the clock runs silently).
    bool audible() const { return m_player != nullptr; }

    bool isPlaying() const { return m_playing; }
    // Milliseconds into the sound; negative before the sound begins (play started early).
    qint64 position() const;
    // How fast the music plays: 1 is its own pace. Kept while playing on and after a seek.
    void setRate(double rate);
    double rate() const { return m_rate; }

public Q_SLOTS:
    // Plays from fromMs of the sound (negative: that long a silence first).
    void play(qint64 fromMs);
    void pause();
    void stop();

Q_SIGNALS:
    void playingChanged(bool playing);

private:
    qint64 now() const;
    void startDevice();

    Clock m_clock;
    QElapsedTimer m_elapsed;
    QString m_path;
    qint64 m_length = 0;
    bool m_playing = false;
    qint64 m_basePosition = 0;
    qint64 m_baseClock = 0;
    double m_rate = 1.0;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QTimer *m_deviceStart = nullptr;
};
