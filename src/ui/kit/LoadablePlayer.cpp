#include "ui/kit/LoadablePlayer.h"

#include <QLibrary>

namespace kv {

LoadablePlayer::LoadablePlayer(QString modulePath) : m_modulePath(std::move(modulePath)) {}

// The player goes before the process ends; the module's code stays loaded until then.
LoadablePlayer::~LoadablePlayer() = default;

void LoadablePlayer::start(const QByteArray& module)
{
    if (!m_tried) {
        m_tried = true;
        QLibrary library(m_modulePath);
        using Create = ModulePlayer* (*)();
        if (const auto create = reinterpret_cast<Create>(library.resolve("kestrovan_create_player")))
            m_player.reset(create());
    }
    if (m_player)
        m_player->start(module);
}

void LoadablePlayer::stop()
{
    if (m_player)
        m_player->stop();
}

} // namespace kv
