/*
 * Turns a sound file into mono float samples and, on request, into the outline and beats computed
 * from them. decode() peeks at the first bytes: a WAV is read whole and parsed directly, while
 * other content goes to decodeWithQt(), which runs Qt's asynchronous decoder in a local event loop
 * until it finishes, fails or stalls. Both routes treat a sound without samples as an error.
 * analyse() builds on decode() and stops early if that fails.
 */
#include "engine/audio/audiofile.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#include <algorithm>

Q_LOGGING_CATEGORY(audioLog, "strider.audio", QtWarningMsg)

namespace {

// A decoder that stops delivering, for whatever reason, must not keep the caller forever.
constexpr int decoderStallMs = 15000;

// Appends one value per frame, the average of its channels, so successive buffers join into one
// track. The bias is subtracted before scaling: with 1/128 and 128, an unsigned 192 becomes (192 -
// 128) / 128 = 0.5.
template <typename T> void mixDown(const QAudioBuffer &buffer, std::vector<float> &out, float scale, float bias)
{
    // At least 1, because the sum is divided by it.
    const int channels = std::max(1, buffer.format().channelCount());
    const T *data = buffer.constData<T>();
    const qsizetype frames = buffer.frameCount();
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += (float(data[f * channels + c]) - bias) * scale;
        out.push_back(sum / float(channels));
    }
}

AudioFile::Decoded decodeWithQt(const QString &path)
{
    AudioFile::Decoded result;
    QAudioDecoder decoder;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(decoderStallMs);
    bool done = false;
    QString failure;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        // Restarted by each buffer, so the limit applies to the gap between buffers and a long
        // file may take longer in total.
        stall.start();
        const QAudioBuffer buffer = decoder.read();
        if (!buffer.isValid())
            return;
        const QAudioFormat format = buffer.format();
        if (result.audio.sampleRate == 0)
            result.audio.sampleRate = format.sampleRate();
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
            mixDown<quint8>(buffer, result.audio.samples, 1.0f / 128.0f, 128.0f);
            break;
        case QAudioFormat::Int16:
            // Dividing by 2 to the 15th maps -32768 to -1 and 32767 to just below 1.
            mixDown<qint16>(buffer, result.audio.samples, 1.0f / 32768.0f, 0.0f);
            break;
        case QAudioFormat::Int32:
            mixDown<qint32>(buffer, result.audio.samples, 1.0f / 2147483648.0f, 0.0f);
            break;
        case QAudioFormat::Float:
            mixDown<float>(buffer, result.audio.samples, 1.0f, 0.0f);
            break;
        default:
            failure = QStringLiteral("unsupported sample format");
            loop.quit();
        }
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&decoder, QOverload<QAudioDecoder::Error>::of(&QAudioDecoder::error), &loop,
                     [&](QAudioDecoder::Error) {
                         failure = decoder.errorString();
                         // An empty failure means success further down, so an error without a text
                         // needs one here.
                         if (failure.isEmpty())
                             failure = QStringLiteral("the file could not be decoded");
                         loop.quit();
                     });
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        failure = QStringLiteral("the decoder stopped answering");
        loop.quit();
    });
    if (!decoder.isSupported()) {
        result.error = QStringLiteral("no audio decoder is available");
        return result;
    }
    decoder.setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    stall.start();
    decoder.start();
    // If the end or an error was signalled during start(), quit() had no running loop to stop, and
    // exec() would wait for the stall timer.
    if (failure.isEmpty() && !done)
        loop.exec();
    decoder.stop();
    // Samples gathered before a failure may remain in the result; ok is what tells whether they
    // count.
    if (!failure.isEmpty()) {
        result.error = failure;
        return result;
    }
    if (result.audio.samples.empty() || result.audio.sampleRate <= 0) {
        result.error = QStringLiteral("the file holds no sound");
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

namespace AudioFile {

Decoded decode(const QString &path)
{
    Decoded result;
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        result.error = QFileInfo::exists(path) ? QStringLiteral("not a file") : QStringLiteral("no such file");
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Peeking leaves the read position at the start, so readAll() below still gets the header.
    const QByteArray head = file.peek(12);
    const std::vector<char> start(head.begin(), head.end());
    if (WavFile::looksLikeWav(start)) {
        // Read here: plain PCM needs no decoder plugin, which a machine may lack.
        const QByteArray all = file.readAll();
        const WavFile::ReadResult wav = WavFile::read(std::vector<char>(all.begin(), all.end()));
        result.ok = wav.ok;
        result.error = QString::fromStdString(wav.error);
        result.audio = wav.audio;
        // A WAV can parse well and still hold no samples.
        if (result.ok && result.audio.samples.empty()) {
            result.ok = false;
            result.error = QStringLiteral("the file holds no sound");
        }
        return result;
    }
    file.close();
    qCDebug(audioLog) << "decoding" << path;
    return decodeWithQt(path);
}

Analysis analyse(const QString &path)
{
    Analysis analysis;
    analysis.path = path;
    QElapsedTimer clock;
    clock.start();
    Decoded decoded = decode(path);
    // restart() also zeroes the clock, so analyseMs leaves out the decoding.
    analysis.decodeMs = clock.restart();
    if (!decoded.ok) {
        analysis.error = decoded.error;
        return analysis;
    }
    // Moved before the next two steps, which read the samples from their new place.
    analysis.audio = std::move(decoded.audio);
    analysis.peaks = WaveformPeaks(analysis.audio);
    analysis.beats = analyseBeats(analysis.audio);
    analysis.analyseMs = clock.elapsed();
    analysis.ok = true;
    return analysis;
}

} // namespace AudioFile
