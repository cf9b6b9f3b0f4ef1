// The run follower fed a console's output in one read and in many: the events are the
// same, in the same order, however the output was cut into reads, and the bytes held for
// an unfinished line never pass the bound.

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

#include "core/console/runfollower.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

bool sameEvents(const QList<RunFollower::Event> &a, const QList<RunFollower::Event> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).kind != b.at(i).kind || a.at(i).row != b.at(i).row || a.at(i).text != b.at(i).text)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte chooses where the reads are cut; the rest is what the console printed.
    // Lines stay under the bound here: a line cut to its last bytes depends on where the
    // reads fell, by design.
    if (size < 1 || size > std::size_t(RunFollower::maxLineBytes))
        return 0;
    const unsigned step = unsigned(data[0] % 7) + 1;
    const QByteArray output(reinterpret_cast<const char *>(data + 1), int(size - 1));
    // A prompt in the middle of a line counts where a read ends on it (the console waits
    // there): that one depends on the reads by design, so the property holds for prompts
    // that start their line.
    for (int at = output.indexOf(">>> "); at >= 0; at = output.indexOf(">>> ", at + 1)) {
        if (at > 0 && output.at(at - 1) != '\n')
            return 0;
    }

    RunFollower whole;
    const QList<RunFollower::Event> once = whole.feed(output);
    FUZZ_CHECK(whole.bufferedBytes() <= RunFollower::maxLineBytes);

    RunFollower pieces;
    QList<RunFollower::Event> inReads;
    for (int at = 0; at < output.size(); at += int(step)) {
        inReads += pieces.feed(output.mid(at, int(step)));
        FUZZ_CHECK(pieces.bufferedBytes() <= RunFollower::maxLineBytes);
    }
    FUZZ_CHECK(sameEvents(once, inReads));
    for (const RunFollower::Event &event : once)
        FUZZ_CHECK(event.kind != RunFollower::Event::Frame || event.row >= -1);
    return 0;
}
