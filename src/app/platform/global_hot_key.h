#pragma once

#include <QObject>

#include <expected>
#include <functional>
#include <memory>

// The system-wide Control+Alt+Space shortcut. Registered for as long as the
// object lives; the action runs on a later turn of the event loop, never inside
// the native event handler.
class GlobalHotKey : public QObject {
    Q_OBJECT

public:
    enum class RegistrationError {
        eventHandler, // no way to receive the key (no X11 connection, no portal)
        hotKey,       // the key combination is taken by another client
    };
    using Action = std::function<void()>;
    using Result = std::expected<std::unique_ptr<GlobalHotKey>, RegistrationError>;
    using Factory = std::function<Result(Action)>;

    ~GlobalHotKey() override;

    // Registers with what the session offers: an X11 key grab, else the
    // GlobalShortcuts portal on Wayland.
    static Result registerSystemWide(Action action);

Q_SIGNALS:
    // A registration that can only fail later (the portal answers asynchronously).
    void registrationFailed();

protected:
    explicit GlobalHotKey(Action action);
    // Schedules the action; called from the native event handler.
    void trigger();

private:
    Action m_action;
};
