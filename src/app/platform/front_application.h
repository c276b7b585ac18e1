#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The application in front, as the capture host policy sees it.
struct FrontApplication {
    // Its identifier (on X11 the WM_CLASS class name); none when unknown.
    std::optional<QString> identifier;
    bool isCurrentApplication = false;

    bool operator==(const FrontApplication &) const = default;
};

// Which application is in front, and a signal each time another one becomes active.
class FrontApplicationSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~FrontApplicationSource() override;

    // None when the session does not say (no window active, or no X11).
    virtual std::optional<FrontApplication> frontmost() const = 0;

    // The X11 source on the xcb platform, else one that never knows.
    static std::unique_ptr<FrontApplicationSource> createForSession();

Q_SIGNALS:
    void activated(const FrontApplication &application);
};
