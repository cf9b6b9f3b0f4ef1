#pragma once

#include <QList>
#include <QString>

// Every statement the program types into the robot's console, and how long each kind may
// take to answer. The window and the command line build no statement text themselves.
namespace Console {

// ---- waits (milliseconds) ----
// A console that answers prints its prompt after the statement's output; these bound the
// wait for that prompt. A missing prompt within the bound is never read as success.
namespace Wait {
constexpr int quickReply = 1500;  // reads and statements that only print (positions, offsets, size)
constexpr int fileOpen = 2000;    // open() creates or truncates a file on the flash
constexpr int piece = 1500;       // one fp.write of a transfer (its echo takes ~12 ms at 115200 baud)
constexpr int readPiece = 1500;   // one fr.read: up to 4 KB of escaped literal, ~350 ms at 115200 baud
constexpr int flashWrite = 2000;  // close, rename, remove, save offsets: the flash may be slow
constexpr int listing = 2000;     // the listing of every file with its size
constexpr int interrupt = 500;    // Ctrl-C: the console drops what runs and prompts again
constexpr int defaultPose = 500;  // the handshake's first statement moves the robot
constexpr int poseSettles = 500;  // the robot finishes the default pose before it reports
constexpr int importModule = 100; // after the control module's import, before the object
constexpr int createObject = 600; // the control object moves the servos to their start
constexpr int runStart = 2000;    // action_run answers (or fails) before its first frame
constexpr int endOfGroup = 500;   // the last frame finishes after the end marker
constexpr int runSilence = 2000;
constexpr int streamPose = 1000; // one pose of a live stream, its echo and prompt; a later pose replaces one not sent
                                 // an online run ends when silent this long past its longest frame
// Raw mode (a transfer's programs): the raw prompt after Ctrl-A, or else the transfer goes
// by statements at the friendly prompt; the banner and prompt after Ctrl-B; the answer to
// the raw-paste command.
constexpr int rawEntry = 1000;
constexpr int rawLeave = 1000;
constexpr int pasteAnswer = 1000;
// A program: the longest silence while it is taken, runs (a flash write, a hash over a large
// file) or prints; its whole answer when it writes or checks; a read-back's whole output.
constexpr int rawIdle = 5000;
constexpr int rawProgram = 30000;
constexpr int rawFetch = 600000;
} // namespace Wait

// ---- connecting ----
QString defaultPose();         // qzbot.set_default_pose(duration = 500)
QString importControlModule(); // from QZ_Strider import Strider
QString createControlObject(); // qzbot = Strider(duration = 500)
QString readPositions();       // qzbot.read_all_servo()
// The console's words when the control object is missing.
QString missingObjectError(); // NameError

// ---- posing ----
QString setServo(int servo, int value);  // qzbot.set_servo(n,v,300)
QString setOffset(int servo, int value); // qzbot.set_offset(n,v)
QString setAngleOffset(int value);       // qzbot.set_angleoffset(v)
// Live poses: a function defined on the robot once per connection sets all eight servos in
// one short statement, so that a pose takes about 50 bytes on the wire.
QString defineStreamPose();                        // _sp=lambda v:[qzbot.set_servo(...) ...] and None
QString streamPose(const QList<int> &eightValues); // _sp([v1,...,v8])
// qzbot.leg_set_ik(leg,[x,0,z],500): x and z with one decimal, never "-0.0".
QString moveLeg(int leg, double x, double z);

// ---- calibration ----
QString readOffsets(); // qzbot.read_all_offset()
QString saveOffsets(); // qzbot.save_offset()

// ---- runs ----
QString runStored(int slot); // qzbot.action_run('n')
QString runOnline();         // qzbot.action_run("runonline")
QString stop();              // qzbot.stop_action()
QString onlineFileName();    // runonline.rob
// Ctrl-C: the console drops whatever it runs and takes the next statements at its prompt.
QString interrupt();

// ---- files ----
QString importOs(); // import os

} // namespace Console
