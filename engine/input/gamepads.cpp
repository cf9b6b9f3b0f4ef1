/*
 * Turns SDL game controller input into Qt signals by polling on a timer. start() brings up SDL and
 * polls once; each poll() drains the event queue, keeps the map of open pads in step with plugging
 * and unplugging, and emits a state only when it differs from m_last. stop() closes the pads
 * before releasing SDL. VirtualGamepad adds a pad in software that arrives through the same SDL
 * events, and it holds its own reference to SDL while attached.
 */
#include "engine/input/gamepads.h"

#include <QLoggingCategory>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

Q_LOGGING_CATEGORY(lcInput, "strider.input", QtWarningMsg)

// SDL's subsystems are counted: every start and every virtual pad holds one reference.
bool initSdl(QString *error)
{
    // Keeps pad input coming while no SDL window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
        if (error)
            *error = QString::fromUtf8(SDL_GetError());
        return false;
    }
    return true;
}

void quitSdl()
{
    // The flags must match those in initSdl(), and one call belongs to each successful initSdl(),
    // or the counts go out of balance.
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
}

// Maps a raw axis to -1..1 with the dead zone cut out. The clamp catches -32768, which divides to
// slightly below -1. If the dead zone were 0.2, a deflection of 0.6 would give (0.6 - 0.2) / 0.8 =
// 0.5.
double stick(Sint16 raw)
{
    const double v = std::clamp(raw / 32767.0, -1.0, 1.0);
    if (std::abs(v) < Gamepads::deadZone)
        return 0.0;
    // From the dead zone's edge the range starts again at 0, so small moves stay small.
    const double sign = v < 0 ? -1.0 : 1.0;
    return sign * (std::abs(v) - Gamepads::deadZone) / (1.0 - Gamepads::deadZone);
}

// As stick(), but one-sided: negative readings count as released.
double trigger(Sint16 raw)
{
    const double v = std::clamp(raw / 32767.0, 0.0, 1.0);
    return v < Gamepads::deadZone ? 0.0 : (v - Gamepads::deadZone) / (1.0 - Gamepads::deadZone);
}

SDL_GameControllerButton sdlButton(Gamepads::Button button)
{
    switch (button) {
    case Gamepads::Button::South:
        return SDL_CONTROLLER_BUTTON_A;
    case Gamepads::Button::LeftShoulder:
        return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    case Gamepads::Button::RightShoulder:
        return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
    }
    return SDL_CONTROLLER_BUTTON_INVALID;
}

} // namespace

// Open controllers by SDL instance id, which stays with a pad while device indexes shift. The
// destructor closes them, so it has to run before quitSdl().
struct Gamepads::Pads
{
    std::map<SDL_JoystickID, SDL_GameController *> open;

    ~Pads()
    {
        for (auto &[id, controller] : open)
            SDL_GameControllerClose(controller);
    }
};

Gamepads::Gamepads(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &Gamepads::poll);
}

Gamepads::~Gamepads()
{
    stop();
}

bool Gamepads::start()
{
    // A repeated start must not take a second SDL reference, since stop() gives back just one.
    if (isRunning())
        return true;
    m_error.clear();
    if (!initSdl(&m_error)) {
        qCWarning(lcInput, "gamepads unavailable: %s", qPrintable(m_error));
        return false;
    }
    m_pads = std::make_unique<Pads>();
    m_last = GamepadState{};
    m_timer.start();
    // Pads plugged in before come as "device added" events on the first poll.
    poll();
    return true;
}

void Gamepads::stop()
{
    if (!m_pads)
        return;
    m_timer.stop();
    // The names are read from the open controllers, so they are collected before the reset. The
    // signals go out last, when names() is already empty.
    QStringList gone = names();
    m_pads.reset();
    quitSdl();
    for (const QString &name : gone)
        Q_EMIT disconnected(name);
}

QStringList Gamepads::names() const
{
    QStringList list;
    if (!m_pads)
        return list;
    for (const auto &[id, controller] : m_pads->open)
        list << QString::fromUtf8(SDL_GameControllerName(controller));
    return list;
}

void Gamepads::poll()
{
    if (!m_pads)
        return;
    SDL_GameControllerUpdate();
    SDL_Event event;
    SDL_GameController *moved = nullptr;
    // m_pads is tested on each round because a slot called from this loop may run stop(), which
    // destroys the map.
    while (m_pads && SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // For an added device, which is a device index; for a removed one it is the instance
            // id used as the map's key.
            SDL_GameController *controller = SDL_GameControllerOpen(event.cdevice.which);
            if (!controller)
                break;
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // A pad already in the map is closed once here to undo the extra open; the first
            // handle stays in use.
            if (m_pads->open.count(id)) {
                SDL_GameControllerClose(controller);
                break;
            }
            m_pads->open[id] = controller;
            Q_EMIT connected(QString::fromUtf8(SDL_GameControllerName(controller)));
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const auto it = m_pads->open.find(event.cdevice.which);
            if (it == m_pads->open.end())
                break;
            const QString name = QString::fromUtf8(SDL_GameControllerName(it->second));
            SDL_GameControllerClose(it->second);
            // Motion seen earlier in the same batch may point at this controller, whose handle is
            // now closed.
            if (moved == it->second)
                moved = nullptr;
            m_pads->open.erase(it);
            // A pad pulled out mid-move must not leave the robot walking.
            if (m_pads->open.empty() && m_last != GamepadState{}) {
                m_last = GamepadState{};
                Q_EMIT stateChanged(m_last);
            }
            Q_EMIT disconnected(name);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const auto it = m_pads->open.find(event.caxis.which);
            // Only the pad that moved last is kept, and its axes are read once after the loop, so
            // a burst of motion gives at most one stateChanged().
            if (it != m_pads->open.end())
                moved = it->second;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN: {
            if (!m_pads->open.count(event.cbutton.which))
                break;
            // Presses are emitted at once, in the order of their events, rather than folded into
            // the state.
            for (Button button : {Button::South, Button::LeftShoulder, Button::RightShoulder}) {
                if (event.cbutton.button == sdlButton(button))
                    Q_EMIT buttonPressed(button);
            }
            break;
        }
        default:
            break;
        }
    }
    if (!m_pads || !moved)
        return;
    GamepadState state;
    state.leftX = stick(SDL_GameControllerGetAxis(moved, SDL_CONTROLLER_AXIS_LEFTX));
    // SDL's vertical axes grow downwards; the sign is turned so that up is positive.
    state.leftY = -stick(SDL_GameControllerGetAxis(moved, SDL_CONTROLLER_AXIS_LEFTY));
    state.rightX = stick(SDL_GameControllerGetAxis(moved, SDL_CONTROLLER_AXIS_RIGHTX));
    state.rightY = -stick(SDL_GameControllerGetAxis(moved, SDL_CONTROLLER_AXIS_RIGHTY));
    state.leftTrigger = trigger(SDL_GameControllerGetAxis(moved, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger = trigger(SDL_GameControllerGetAxis(moved, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    if (state != m_last) {
        m_last = state;
        Q_EMIT stateChanged(state);
    }
}

// ---- the pad in software ----

VirtualGamepad::~VirtualGamepad()
{
    detach();
}

bool VirtualGamepad::attach(const QString &name)
{
    // One object holds at most one pad, and so one SDL reference.
    detach();
    if (!initSdl(nullptr))
        return false;
    m_name = name.toUtf8();
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Sets one bit per axis: 6 axes give (1 << 6) - 1 = 63.
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1u;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1u;
    desc.name = m_name.constData();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        quitSdl();
        return false;
    }
    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    // Each failure undoes the steps before it in reverse: the virtual device first, then the SDL
    // reference.
    if (!joystick) {
        SDL_JoystickDetachVirtual(index);
        quitSdl();
        return false;
    }
    m_joystick = joystick;
    m_instance = SDL_JoystickInstanceID(joystick);
    // Triggers rest at their lowest.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return true;
}

void VirtualGamepad::detach()
{
    // A null joystick means nothing is attached, so repeated calls do not release SDL twice.
    if (!m_joystick)
        return;
    auto *joystick = static_cast<SDL_Joystick *>(m_joystick);
    m_joystick = nullptr;
    // Detaching takes the device index; find the pad's among those present.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickClose(joystick);
    m_instance = -1;
    quitSdl();
}

// The value reaches readers at SDL's next update, which poll() triggers. Vertical values are
// negated to mirror poll(), so up is positive on both sides.
bool VirtualGamepad::setAxis(Axis axis, double value)
{
    if (!m_joystick)
        return false;
    const double v = std::clamp(value, -1.0, 1.0);
    int sdlAxis = SDL_CONTROLLER_AXIS_LEFTX;
    Sint16 raw = 0;
    switch (axis) {
    case Axis::LeftX:
        sdlAxis = SDL_CONTROLLER_AXIS_LEFTX;
        raw = Sint16(std::lround(v * 32767));
        break;
    case Axis::LeftY:
        sdlAxis = SDL_CONTROLLER_AXIS_LEFTY;
        raw = Sint16(std::lround(-v * 32767));
        break;
    case Axis::RightX:
        sdlAxis = SDL_CONTROLLER_AXIS_RIGHTX;
        raw = Sint16(std::lround(v * 32767));
        break;
    case Axis::RightY:
        sdlAxis = SDL_CONTROLLER_AXIS_RIGHTY;
        raw = Sint16(std::lround(-v * 32767));
        break;
    case Axis::LeftTrigger:
    case Axis::RightTrigger:
        // 0 becomes -32768 and 1 becomes 65535 - 32768 = 32767; negative values count as 0.
        sdlAxis = axis == Axis::LeftTrigger ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        // A virtual trigger's axis spans the whole range: its rest is the lowest value.
        raw = Sint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0 - 32768.0));
        break;
    }
    return SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick *>(m_joystick), sdlAxis, raw) == 0;
}

bool VirtualGamepad::setButton(Gamepads::Button button, bool down)
{
    // False without an attached pad, as in setAxis().
    if (!m_joystick)
        return false;
    return SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick *>(m_joystick), sdlButton(button),
                                        down ? SDL_PRESSED : SDL_RELEASED) == 0;
}
