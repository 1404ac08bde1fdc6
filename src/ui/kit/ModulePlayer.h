#pragma once

class QByteArray;

namespace kv {

// Plays a tracker module in the background; only the credits window uses it.
class ModulePlayer
{
public:
    virtual ~ModulePlayer() = default;
    // Plays the XM module from its beginning, looping forever, and returns at once. Whatever
    // goes wrong (no sound device, data it cannot read) leaves it silent and says nothing.
    virtual void start(const QByteArray& module) = 0;
    // Ends any playback; harmless when nothing plays.
    virtual void stop() = 0;
};

} // namespace kv
