/*
 * Computes the play position from a base position, the clock reading taken with it, and the rate.
 * play(), setRate() and pause() renew the base, so a change of rate causes no jump. The media
 * player exists only with a source and an output device; it is given positions but never asked for
 * one.
 */
#include "engine/audio/musicplayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <cmath>

MusicPlayer::MusicPlayer(QObject *parent) : QObject(parent)
{
    m_elapsed.start();
    m_deviceStart = new QTimer(this);
    m_deviceStart->setSingleShot(true);
    m_deviceStart->setTimerType(Qt::PreciseTimer);
    connect(m_deviceStart, &QTimer::timeout, this, &MusicPlayer::startDevice);
}

MusicPlayer::~MusicPlayer()
{
    if (m_player)
        m_player->stop();
}

void MusicPlayer::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 MusicPlayer::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void MusicPlayer::setSource(const QString &path, qint64 lengthMs)
{
    stop();
    m_path = path;
    m_length = lengthMs;
    delete m_player;
    m_player = nullptr;
    delete m_output;
    m_output = nullptr;
    // Without a device the music is not played at all: only the clock runs.
    if (path.isEmpty() || QMediaDevices::defaultAudioOutput().isNull())
        return;
    m_output = new QAudioOutput(this);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    m_player->setSource(QUrl::fromLocalFile(path));
}

qint64 MusicPlayer::position() const
{
    if (!m_playing)
        return m_basePosition;
    // With base 1000, 500 ms later at rate 1.02, this gives 1000 + 510 = 1510.
    return m_basePosition + std::llround(double(now() - m_baseClock) * m_rate);
}

void MusicPlayer::setRate(double rate)
{
    // Written as a negation so that NaN is refused too.
    if (rate == m_rate || !(rate > 0))
        return;
    // Time already played is settled at the old rate before the new one applies.
    m_basePosition = position();
    m_baseClock = now();
    m_rate = rate;
    if (m_player)
        m_player->setPlaybackRate(rate);
}

void MusicPlayer::play(qint64 fromMs)
{
    m_basePosition = fromMs;
    m_baseClock = now();
    const bool was = m_playing;
    m_playing = true;
    if (m_player) {
        m_player->pause();
        if (fromMs >= 0)
            startDevice();
        else
            m_deviceStart->start(int(-fromMs));
    }
    if (!was)
        emit playingChanged(true);
}

void MusicPlayer::startDevice()
{
    if (!m_player || !m_playing)
        return;
    // Asked anew, since the timer may fire late; the device then joins where the clock stands.
    const qint64 at = position();
    if (at >= m_length)
        return;
    m_player->setPosition(std::max<qint64>(at, 0));
    m_player->play();
}

void MusicPlayer::pause()
{
    if (!m_playing)
        return;
    // Must come before m_playing is cleared, after which position() returns the old base.
    m_basePosition = position();
    m_playing = false;
    m_deviceStart->stop();
    if (m_player)
        m_player->pause();
    emit playingChanged(false);
}

void MusicPlayer::stop()
{
    const bool was = m_playing;
    m_playing = false;
    m_basePosition = 0;
    m_deviceStart->stop();
    if (m_player)
        m_player->stop();
    m_rate = 1.0;
    if (m_player)
        m_player->setPlaybackRate(1.0);
    if (was)
        emit playingChanged(false);
}
