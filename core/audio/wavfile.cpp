/*
 * Turns the bytes of a WAVE file into one channel of floats, and such samples back into a 16-bit
 * mono file. Reading walks the chunks in file order and carries the format fields along in local
 * variables, so the format chunk has to come before the sound data. The first data chunk after it
 * ends the walk. A failure returns early with an error text and leaves ok false.
 */
#include "core/audio/wavfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Goes through unsigned bytes, since a plain char above 0x7f could be negative and set all higher
// bits. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

std::uint16_t le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint16_t(u[0] | u[1] << 8);
}

void put32(std::vector<char> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

void put16(std::vector<char> &out, std::uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

// One sample of the given format at p, in -1..1.
float sampleAt(const char *p, int bits, bool isFloat)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    if (isFloat) {
        float f = 0;
        std::memcpy(&f, p, 4);
        // A NaN or infinity would spoil the sum of its whole frame, so it counts as silence.
        return std::isfinite(f) ? f : 0.0f;
    }
    switch (bits) {
    case 8:
        // 8-bit samples are unsigned around 128: 0 gives -1 and 255 gives 127/128.
        return (int(u[0]) - 128) / 128.0f;
    case 16:
        return std::int16_t(le16(p)) / 32768.0f;
    case 24: {
        // Bit 23 is the sign and has to be extended by hand: FF FF FF reads as 16777215, and
        // taking off 16777216 leaves -1.
        std::int32_t v = std::int32_t(u[0]) | std::int32_t(u[1]) << 8 | std::int32_t(u[2]) << 16;
        if (v & 0x800000)
            v -= 0x1000000;
        return float(v) / 8388608.0f;
    }
    default:
        return float(std::int32_t(le32(p)) / 2147483648.0);
    }
}

} // namespace

namespace WavFile {

bool looksLikeWav(const std::vector<char> &bytes)
{
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

ReadResult read(const std::vector<char> &bytes)
{
    ReadResult result;
    if (!looksLikeWav(bytes)) {
        result.error = "not a RIFF/WAVE file";
        return result;
    }
    int channels = 0;
    int bits = 0;
    int rate = 0;
    bool isFloat = false;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const char *chunk = bytes.data() + at;
        const std::uint32_t size = le32(chunk + 4);
        const std::size_t body = at + 8;
        // Cannot wrap below zero, because the loop condition guarantees the eight header bytes.
        const std::size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) {
                result.error = "the format chunk is cut short";
                return result;
            }
            // Offsets count from the chunk's id, eight bytes before its body, so the bit depth at
            // 22 is byte 14 of the body.
            std::uint16_t tag = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = int(le32(chunk + 12));
            bits = le16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format.
            if (tag == 0xFFFE && size >= 40 && available >= 40)
                tag = le16(chunk + 32);
            isFloat = tag == 3;
            if ((tag != 1 && tag != 3) || (isFloat && bits != 32) ||
                (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
                result.error = "an encoding other than PCM or 32-bit float";
                return result;
            }
            if (channels < 1 || rate < 1000 || rate > 768000) {
                result.error = "an unusable channel count or sample rate";
                return result;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                result.error = "sound data before its format";
                return result;
            }
            // A stream written without knowing its length says 0 or more than there is.
            const std::size_t length = size == 0 || size > available ? available : size;
            // Not zero, as the format check admits at least one channel and 8 bits. Stereo at 16
            // bits has 4-byte frames, so 10 bytes of data give 2 frames and the odd 2 bytes are
            // dropped.
            const std::size_t frameBytes = std::size_t(channels) * std::size_t(bits / 8);
            const std::size_t frames = length / frameBytes;
            result.audio.sampleRate = rate;
            result.audio.samples.resize(frames);
            const char *p = bytes.data() + body;
            for (std::size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < channels; ++c, p += bits / 8)
                    sum += sampleAt(p, bits, isFloat);
                // The mean, not the sum, keeps two full-scale channels from adding up to 2.
                result.audio.samples[f] = sum / float(channels);
            }
            result.ok = true;
            return result;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1u);
    }
    result.error = haveFormat ? "no sound data" : "no format chunk";
    return result;
}

std::vector<char> write(const MonoAudio &audio)
{
    std::vector<char> out;
    const auto dataBytes = std::uint32_t(audio.samples.size() * 2);
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data header, then
    // the samples.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, std::uint32_t(audio.sampleRate));
    put32(out, std::uint32_t(audio.sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (float s : audio.samples) {
        // Clipping comes before scaling because a value past full scale would not fit 16 bits. 1.0
        // is stored as 32767, which read returns as 32767/32768.
        const float clipped = std::clamp(s, -1.0f, 1.0f);
        put16(out, std::uint16_t(std::int16_t(std::lround(clipped * 32767.0f))));
    }
    return out;
}

} // namespace WavFile
