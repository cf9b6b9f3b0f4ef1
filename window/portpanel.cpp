/*
 * Follows one robot connection and shows it in a box, a light and two actions. A choice made there
 * leads to connectTo(), which hands the port to the session; the answers come back through
 * opened() and handshakeFinished(), and setState() brings the light, the texts and stateChanged()
 * into line. m_port is the port asked for, set before it is really open and empty when there is
 * none; answers for another port are dropped as late. m_lostPort keeps the name of a port whose
 * connection broke, for the reconnection.
 */
#include "window/portpanel.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>

#include "engine/link/networkaddress.h"
#include "engine/link/secretstore.h"
#include "engine/portlist.h"
#include "engine/robotsession.h"
#include "window/components.h"
#include "window/languagecontroller.h"
#include "window/notifier.h"
#include "window/usersettings.h"

namespace {

const QString kNetworkAddressKey = QStringLiteral("networkRobot");

QString lightPicture(PortPanel::State state)
{
    switch (state) {
    case PortPanel::State::Connected:
        return QStringLiteral(":/images/connect.png");
    case PortPanel::State::PortOpen:
        return QStringLiteral(":/images/portopen.png");
    case PortPanel::State::NotConnected:
        break;
    }
    return QStringLiteral(":/images/disconnect.png");
}

} // namespace

PortPanel::PortPanel(ComboBox *portBox, QLabel *light, RobotSession &session, Notifier &notifier,
                     const LanguageController &language, QObject *parent)
    : QObject(parent), m_box(portBox), m_light(light), m_session(session), m_notifier(notifier), m_language(language)
{
    setObjectName(QStringLiteral("portPanel"));
    m_connect = new QAction(this);
    m_connect->setObjectName(QStringLiteral("actionConnect"));
    keepShortcutToolTip(m_connect);
    connect(m_connect, &QAction::triggered, this, &PortPanel::toggleConnection);
    m_reconnect = new QAction(this);
    m_reconnect->setObjectName(QStringLiteral("actionReconnect"));
    m_reconnect->setEnabled(false);
    m_reconnect->setVisible(false);
    connect(m_reconnect, &QAction::triggered, this, [this] {
        if (!m_lostPort.isEmpty() && m_port.isEmpty())
            connectTo(m_lostPort);
    });
    // Beside the light, where the loss shows.
    if (QWidget *row = light->parentWidget()) {
        const auto layouts = row->findChildren<QBoxLayout *>();
        // Looks for the layout that holds the light itself, as a row may nest several. When none
        // does, no button is made and the action alone offers the reconnection.
        for (QBoxLayout *layout : layouts) {
            const int at = layout->indexOf(light);
            if (at < 0)
                continue;
            m_reconnectButton = new QToolButton(row);
            m_reconnectButton->setObjectName(QStringLiteral("reconnectButton"));
            m_reconnectButton->setDefaultAction(m_reconnect);
            m_reconnectButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
            m_reconnectButton->hide();
            layout->insertWidget(at + 1, m_reconnectButton);
            break;
        }
    }

    connect(m_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &PortPanel::boxChosen);
    connect(m_box, &ComboBox::clicked, this, &PortPanel::refreshPorts);
    connect(&m_session, &RobotSession::opened, this, &PortPanel::opened);
    connect(&m_session, &RobotSession::handshakeFinished, this, &PortPanel::handshakeFinished);
    connect(&m_session, &RobotSession::lost, this, &PortPanel::lost);
    // Comes last because it writes the texts of both actions, which must exist by then.
    setState(State::NotConnected);
}

QString PortPanel::message(const QString &key, const QString &value) const
{
    return m_language.message(key, value);
}

// Gives the device name for connectTo(), or an empty string when the text cannot be read as an
// address.
QString PortPanel::networkDevice(const QString &typed)
{
    // Without a scheme an address is a TCP bridge's.
    const std::optional<NetworkAddress> address = NetworkAddress::parse(typed.trimmed(), NetworkAddress::Kind::Tcp);
    return address ? address->name() : QString();
}

void PortPanel::refreshPorts()
{
    // Filling an empty box makes its first entry current; that must not open a port.
    m_refreshing = true;
    m_box->clear();
    m_ports.clear();
    if (!m_port.isEmpty()) {
        // With a port in use this is the only row and m_ports stays empty; boxChosen() takes any
        // choice as a disconnection then.
        m_box->addItem(message(QStringLiteral("disconnect")));
    } else {
        m_ports = listPorts();
        // The program's own robot comes first, named for what it is.
        if (!m_ownPort.isEmpty() && m_ports.removeAll(m_ownPort) > 0)
            m_ports.prepend(m_ownPort);
        for (const QString &device : qAsConst(m_ports)) {
            m_box->addItem(displayName(device));
            m_box->setItemData(m_box->count() - 1, device, Qt::ToolTipRole);
        }
        // Rows match m_ports by index and this one follows them, so its index is m_ports.size():
        // with two ports, rows 0 and 1 are ports and row 2 asks for an address.
        m_box->addItem(message(QStringLiteral("connect_network")));
    }
    // With no row current, choosing the first one is a change too and reaches boxChosen().
    m_box->setCurrentIndex(-1);
    m_refreshing = false;
}

void PortPanel::boxChosen(int index)
{
    if (index == -1 || m_refreshing)
        return;
    // Either name being set means a connection stands or is being made, so the choice ends it,
    // whichever row it was.
    if (!m_port.isEmpty() || !m_session.portName().isEmpty()) {
        disconnectFromRobot();
        return;
    }
    if (index < m_ports.size()) {
        connectTo(m_ports.at(index));
        return;
    }
    {
        // The selection is taken back before the question, so that the same row can be chosen
        // again after a cancel.
        const QSignalBlocker blocker(m_box);
        m_box->setCurrentIndex(-1);
    }
    if (index == m_ports.size())
        connectToNetworkRobot();
}

void PortPanel::connectToNetworkRobot()
{
    if (!m_port.isEmpty())
        return;
    // The settings are consulted only while no address is known from this run.
    if (m_lastNetworkAddress.isEmpty() && m_notifier.isRemembering())
        m_lastNetworkAddress = userSettings().value(kNetworkAddressKey).toString();
    const QString typed = m_notifier.askText(message(QStringLiteral("network_title")),
                                             message(QStringLiteral("network_label")), m_lastNetworkAddress);
    if (typed.trimmed().isEmpty())
        return;
    const QString device = networkDevice(typed);
    if (device.isEmpty()) {
        m_notifier.warning(message(QStringLiteral("network_title")),
                           message(QStringLiteral("network_bad_address"), typed.trimmed()));
        return;
    }
    // Drops the six characters of the TCP scheme, which networkDevice() assumes when there is
    // none; another scheme has to stay, or the address would be read as TCP next time. Kept before
    // the attempt, so an address that fails is still offered again.
    m_lastNetworkAddress = device.startsWith(QLatin1String("tcp://")) ? device.mid(6) : device;
    if (m_notifier.isRemembering()) {
        QSettings settings = userSettings();
        settings.setValue(kNetworkAddressKey, m_lastNetworkAddress);
    }
    connectTo(device);
}

void PortPanel::connectTo(const QString &device)
{
    if (device.isEmpty())
        return;
    // A failed attempt at the lost port leaves its reconnection offered.
    if (device != m_lostPort) {
        m_lostPort.clear();
        updateConnectText();
    }
    // Has to run before the box is filled and m_port is set below, because it clears both the
    // selection and m_port.
    if (!m_port.isEmpty())
        disconnectFromRobot();
    // The box names the port asked for, also one that was typed.
    if (m_box->currentText() != displayName(device)) {
        // Without the flag, making the new row current would reach boxChosen(), which would call
        // connectTo() a second time.
        m_refreshing = true;
        m_box->clear();
        m_ports = QStringList{device};
        m_box->addItem(displayName(device));
        m_box->setCurrentIndex(0);
        m_refreshing = false;
    }
    QString password;
    m_keptPasswordKey.clear();
    const std::optional<NetworkAddress> address = NetworkAddress::parse(device);
    if (address && address->kind == NetworkAddress::Kind::WebRepl) {
        const std::optional<QString> given = webReplPassword(*address, m_notifier, m_language, &m_keptPasswordKey);
        if (!given) {
            // A cancel leaves before m_port is set, so only the box's selection has to be undone.
            const QSignalBlocker blocker(m_box);
            m_box->setCurrentIndex(-1);
            return;
        }
        password = *given;
    }
    // Opening and the handshake run off the UI thread; opened() and handshakeFinished()
    // take their results.
    m_port = device;
    // With m_port set, the action already reads as a disconnection while the port is opening.
    // Setting it before the session is asked also matters for opened(), which would otherwise drop
    // the answer as stale.
    updateConnectText();
    m_session.connectTo(device, true, password);
}

// Returns the kept password, else the typed one, or nothing when the user gives none. keptKey is
// filled only when the password came from the keyring; opened() uses it to remove that entry if
// the robot refuses it.
std::optional<QString> PortPanel::webReplPassword(const NetworkAddress &address, Notifier &notifier,
                                                  const LanguageController &language, QString *keptKey)
{
    keptKey->clear();
    // Only a started window reads the user's keyring, as only it reads the settings; a tick
    // in the box is the user's own request to keep it.
    const QString key = QStringLiteral("webrepl/") + address.hostAndPort();
    if (notifier.isRemembering()) {
        const SecretStore::Result kept = SecretStore::read(key);
        if (kept.ok && !kept.secret.isEmpty()) {
            *keptKey = key;
            return kept.secret;
        }
    }
    bool remember = false;
    const QString typed =
        notifier.askPassword(language.message(QStringLiteral("webrepl_password_title")),
                             language.message(QStringLiteral("webrepl_password_label"), address.hostAndPort()),
                             language.message(QStringLiteral("webrepl_password_remember")), &remember);
    if (typed.isEmpty())
        return std::nullopt;
    if (remember) {
        // Kept in the keyring or nowhere: never in a file of ours.
        const SecretStore::Result stored = SecretStore::write(key, typed);
        if (!stored.ok)
            notifier.warning(language.message(QStringLiteral("webrepl_password_title")),
                             language.message(QStringLiteral("webrepl_keyring_failed"), stored.error));
    }
    // A failed write to the keyring only warns: the typed password still serves this connection.
    return typed;
}

void PortPanel::setOwnPort(const QString &device)
{
    m_ownPort = device;
}

QString PortPanel::displayName(const QString &device) const
{
    // Without the first test an empty device would equal an unset m_ownPort and be given the own
    // robot's name.
    return !device.isEmpty() && device == m_ownPort ? message(QStringLiteral("own_port_name")) : device;
}

void PortPanel::disconnectFromRobot()
{
    // Emitted while m_port and the session are still untouched; disconnected() follows once both
    // are cleared and the state is set.
    emit aboutToDisconnect();
    // Cleared before the session is closed, so an answer still on its way no longer matches in
    // opened() or handshakeFinished().
    m_port.clear();
    m_session.disconnectFromRobot();
    {
        const QSignalBlocker blocker(m_box);
        m_box->setCurrentIndex(-1);
    }
    setState(State::NotConnected);
    emit disconnected();
}

void PortPanel::toggleConnection()
{
    if (!m_port.isEmpty()) {
        disconnectFromRobot();
        return;
    }
    refreshPorts();
    m_box->showItems();
}

void PortPanel::opened(const QString &port, const SerialLink::OpenResult &result)
{
    // An answer for a port the user has left since is stale.
    if (port != m_port)
        return;
    if (!result.ok) {
        // Must precede setState(), whose texts depend on it: after a failed retry of the lost
        // port, the empty m_port brings the reconnection back.
        m_port.clear();
        // A kept password the robot refuses is no use any more: the next attempt asks.
        if (result.failure == SerialLink::OpenFailure::PasswordRefused && !m_keptPasswordKey.isEmpty())
            SecretStore::remove(m_keptPasswordKey);
        m_keptPasswordKey.clear();
        // The box must not go on naming a port that is not open.
        {
            const QSignalBlocker blocker(m_box);
            m_box->setCurrentIndex(-1);
        }
        setState(State::NotConnected);
        // A network robot that cannot be reached is no serial port's fault.
        if (SerialLink::isNetworkName(port))
            m_notifier.warning(message(QStringLiteral("network_erro")), openFailureText(port, result));
        else
            m_notifier.warning(message(QStringLiteral("serial_erro")), openFailureText(port, result));
        return;
    }
    // An open port is not yet a connected robot: that step is left to handshakeFinished() or
    // robotAnswered().
    setState(State::PortOpen);
}

// Causes with a message of their own are answered in the switch; the rest pass on the link's error
// text, in a network or a serial wording chosen by the device name.
QString PortPanel::openFailureText(const QString &device, const SerialLink::OpenResult &opened) const
{
    switch (opened.failure) {
    case SerialLink::OpenFailure::InUse:
        return message(QStringLiteral("port_in_use"), device);
    case SerialLink::OpenFailure::PermissionDenied:
        return message(QStringLiteral("port_denied"), device);
    case SerialLink::OpenFailure::Gone:
        return message(QStringLiteral("port_gone"), device);
    case SerialLink::OpenFailure::PasswordRefused:
        return message(QStringLiteral("webrepl_password_refused"));
    case SerialLink::OpenFailure::None:
    case SerialLink::OpenFailure::Other:
        break;
    }
    if (SerialLink::isNetworkName(device))
        return message(QStringLiteral("network_open_fail"), opened.error);
    return message(QStringLiteral("serial_erro_tip"), opened.error);
}

void PortPanel::handshakeFinished(const QString &port, bool answered, const QList<int> &positions)
{
    if (port != m_port || !m_session.isOpen())
        return;
    if (answered) {
        setState(State::Connected);
    } else {
        // The port stays open (the robot may be switched on later), but the user learns why
        // nothing moves.
        setState(State::PortOpen, true);
        m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("robot_no_answer"), port));
    }
    // Sent after the state is set, so receivers find the panel up to date. It depends on the list
    // alone, not on answered.
    if (!positions.isEmpty())
        emit positionsReceived(positions);
}

// Lifts PortOpen to Connected for a robot that answers after the handshake, which also clears the
// no-answer text. In the other states it does nothing.
void PortPanel::robotAnswered()
{
    if (m_state == State::PortOpen && m_session.isOpen() && m_session.portName() == m_port)
        setState(State::Connected);
}

void PortPanel::lost(const QString &port)
{
    // The watch's notice is queued: the user may have closed the port, or opened another, meanwhile.
    if (port != m_session.portName() || m_session.portName().isEmpty())
        return;
    // m_port is emptied and m_lostPort filled before setState(), because updateConnectText()
    // offers the reconnection only for that pair. Unlike in disconnectFromRobot(),
    // aboutToDisconnect() is not emitted: the link is already gone.
    m_port.clear();
    m_lostPort = port;
    m_session.disconnectFromRobot();
    // A network robot is not unplugged: its connection is lost (out of range, switched off).
    const std::optional<NetworkAddress> address = NetworkAddress::parse(port);
    if (address)
        m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("connection_lost_network"), address->hostAndPort()));
    else
        m_notifier.toast(Notifier::Kind::Error, message(QStringLiteral("connection_lost"), port));
    {
        const QSignalBlocker blocker(m_box);
        m_box->setCurrentIndex(-1);
    }
    setState(State::NotConnected);
    emit disconnected();
}

// Refreshes the light and texts even when the state stays the same: after an unanswered handshake
// PortOpen follows PortOpen, so the tooltip changes but stateChanged() is not emitted.
void PortPanel::setState(State state, bool noAnswer)
{
    const bool changed = state != m_state;
    m_state = state;
    updateConnectText();
    // Has to be set before lightText() reads it below, and is tied to PortOpen so that it cannot
    // outlast that state.
    m_noAnswer = state == State::PortOpen && noAnswer;
    m_light->setPixmap(QPixmap(lightPicture(state)));
    m_light->setToolTip(lightText());
    m_box->setPlaceholderText(message(QStringLiteral("port_placeholder")));
    if (changed)
        emit stateChanged(state);
}

QString PortPanel::stateText() const
{
    switch (m_state) {
    case State::Connected:
        return message(QStringLiteral("status_connected"), displayName(m_port));
    case State::PortOpen:
        return message(QStringLiteral("status_port_open"));
    case State::NotConnected:
        break;
    }
    return message(QStringLiteral("status_not_connected"));
}

// Names the device as it is, where stateText() goes through displayName(), so the own robot's port
// can be told here.
QString PortPanel::lightText() const
{
    switch (m_state) {
    case State::Connected:
        return message(QStringLiteral("light_connected"), m_port);
    case State::PortOpen:
        if (m_noAnswer)
            return message(QStringLiteral("light_no_answer"), m_port);
        return message(QStringLiteral("light_waiting"), m_port);
    case State::NotConnected:
        break;
    }
    return message(QStringLiteral("tip_connectImg"));
}

void PortPanel::updateConnectText()
{
    m_connect->setText(m_port.isEmpty() ? message(QStringLiteral("action_connect"))
                                        : message(QStringLiteral("disconnect")));
    // Followed through a loss: m_lostPort is filled and m_port empty, so the offer shows; a retry
    // sets m_port and hides it; a failure empties m_port and shows it again; choosing another
    // device clears m_lostPort and ends it.
    const bool lost = !m_lostPort.isEmpty() && m_port.isEmpty();
    m_reconnect->setEnabled(lost);
    m_reconnect->setVisible(lost);
    // A button shows its action's text and state, not whether it is seen.
    if (m_reconnectButton)
        m_reconnectButton->setVisible(lost);
    m_reconnect->setText(message(QStringLiteral("action_reconnect"), lost ? displayName(m_lostPort) : QString()));
}

// The actions' own texts depend on the connection, so setActionTexts() is given none and
// updateConnectText() writes them afterwards.
void PortPanel::retranslate()
{
    m_light->setToolTip(lightText());
    setActionTexts(m_connect, QString(), message(QStringLiteral("status_actionConnect")));
    setActionTexts(m_reconnect, QString(), message(QStringLiteral("status_actionReconnect")));
    updateConnectText();
}
