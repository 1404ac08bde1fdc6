#pragma once

#include "ui/kit/ModulePlayer.h"

#include <QString>
#include <memory>

namespace kv {

// The module player that lives in a module of its own (the file at `modulePath`, exporting
// kestrovan_create_player). The module is loaded at the first start(); a module that is
// missing or cannot be loaded leaves the player silent, like a player without a sound device.
class LoadablePlayer final : public ModulePlayer
{
public:
    explicit LoadablePlayer(QString modulePath);
    ~LoadablePlayer() override;
    LoadablePlayer(const LoadablePlayer&) = delete;
    LoadablePlayer& operator=(const LoadablePlayer&) = delete;

    void start(const QByteArray& module) override;
    void stop() override;
    // Whether the module has been loaded and gave a player.
    bool loaded() const { return m_player != nullptr; }

private:
    QString m_modulePath;
    bool m_tried = false;
    std::unique_ptr<ModulePlayer> m_player;
};

} // namespace kv
