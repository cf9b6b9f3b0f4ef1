#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "engine/seriallink.h"

class ComboBox;
struct NetworkAddress;
class LanguageController;
class Notifier;
class QAction;
class QLabel;
class QToolButton;
class RobotSession;

// The port box and the connection light: which ports are offered, connecting and
// disconnecting through the robot session, and what the connection is in words.
class PortPanel : public QObject
{
    Q_OBJECT
public:
    enum class State {
        NotConnected,
        PortOpen, // the port is open, but the robot has not answered (yet)
        Connected // the robot answered the handshake
    };
    Q_ENUM(State)

    PortPanel(ComboBox *portBox, QLabel *light, RobotSession &session, Notifier &notifier,
              const LanguageController &language, QObject *parent = nullptr);

    State state() const { return m_state; }
    // The port asked for, open or being opened; empty when none.
    QString port() const { return m_port; }
    // The connection in words, for the status bar.
    QString stateText() const;
    // Why the light is amber, or what it shows otherwise: its tooltip.
    QString lightText() const;
    // "actionConnect": lists the ports in the port box while disconnected, disconnects otherwise.
    QAction *connectAction() const { return m_connect; }
    // Opens again, in one step, the port whose connection was lost (a pulled cable, a WiFi
    // robot out of range); enabled only while there is one.
    QAction *reconnectAction() const { return m_reconnect; }
    // The devices the port box offered at its last refresh.
    QStringList offeredPorts() const { return m_ports; }

    // A port the program provides itself (the demo's simulated robot): offered first, under
    // a name of its own; empty for none.
    void setOwnPort(const QString &device);
    QString ownPort() const { return m_ownPort; }
    // What the box shows for a device.
    QString displayName(const QString &device) const;

    // Checks HOST:PORT as typed for a network robot; the device name "tcp://HOST:PORT", or
    // empty when it is not one.
    static QString networkDevice(const QString &typed);
    // The password of the WebREPL at address: kept in the keyring, else asked (and kept
    // there when the user ticks it); nothing when the user cancelled. keptKey: the
    // keyring's key when the password came from there (empty otherwise).
    static std::optional<QString> webReplPassword(const NetworkAddress &address, Notifier &notifier,
                                                  const LanguageController &language, QString *keptKey);

public Q_SLOTS:
    // Refreshes the port box (a press on it): the ports, the network entry, or "disconnect".
    void refreshPorts();
    void connectTo(const QString &device);
    void disconnectFromRobot();
    // Asks for HOST:PORT and connects there.
    void connectToNetworkRobot();
    // A request answered since: the robot does answer after all.
    void robotAnswered();
    void retranslate();

Q_SIGNALS:
    void stateChanged(PortPanel::State state);
    // The handshake answered with the robot's positions.
    void positionsReceived(const QList<int> &positions);
    // The connection is gone, closed by the user or lost.
    void disconnected();
    // The user closes the connection: the robot can still be told something.
    void aboutToDisconnect();

private:
    void boxChosen(int index);
    void opened(const QString &port, const SerialLink::OpenResult &result);
    void handshakeFinished(const QString &port, bool answered, const QList<int> &positions);
    void lost(const QString &port);
    void setState(State state, bool noAnswer = false);
    QString openFailureText(const QString &device, const SerialLink::OpenResult &opened) const;
    QString message(const QString &key, const QString &value = QString()) const;
    void toggleConnection();
    void updateConnectText();
    ComboBox *m_box;
    QLabel *m_light;
    RobotSession &m_session;
    Notifier &m_notifier;
    const LanguageController &m_language;
    QAction *m_connect = nullptr;
    QAction *m_reconnect = nullptr;
    QToolButton *m_reconnectButton = nullptr;
    QString m_lostPort; // the port whose connection was lost, until another is chosen
    QStringList m_ports;
    bool m_refreshing = false;
    QString m_port;
    bool m_noAnswer = false; // the handshake went unanswered
    State m_state = State::NotConnected;
    QString m_lastNetworkAddress;
    QString m_ownPort;
    QString m_keptPasswordKey; // the keyring's key of the password the open used, if it came from there
};
