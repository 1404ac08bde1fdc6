#pragma once

#include "ui/kit/ModulePlayer.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QIODevice>
#include <functional>
#include <memory>

class QThread;

namespace kv {

// One XM module decoded by libxmp into interleaved 16-bit stereo PCM, looping forever.
class XmDecoder
{
public:
    static constexpr int SampleRate = 44100;
    static constexpr int BytesPerFrame = 4;

    XmDecoder();
    ~XmDecoder();
    XmDecoder(const XmDecoder&) = delete;
    XmDecoder& operator=(const XmDecoder&) = delete;

    // Loads the module and rewinds to its beginning; false when libxmp cannot read it.
    bool load(const QByteArray& module);
    // Fills `data` with the next `size` bytes (whole frames); silence when nothing is loaded.
    void render(char* data, int size);
    // How often the song has gone round to its restart position.
    int loops() const;
    // The length of one round of the song, in milliseconds.
    int songLength() const;

private:
    char* m_context = nullptr; // libxmp's xmp_context is a plain char*
    bool m_playing = false;
};

// What QAudioSink pulls from: an endless stream of the decoder's frames.
class XmStream final : public QIODevice
{
    Q_OBJECT

public:
    explicit XmStream(std::unique_ptr<XmDecoder> decoder, QObject* parent = nullptr);
    ~XmStream() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    std::unique_ptr<XmDecoder> m_decoder;
};

// The real player: libxmp into a QAudioSink that lives on a thread of its own, so the sink is
// fed even while the user-interface thread is busy (a blocking download, a message box).
class XmpModulePlayer final : public ModulePlayer
{
public:
    // Where sound goes; a null device means no sound at all. The default asks Qt Multimedia.
    using OutputSource = std::function<QAudioDevice()>;
    explicit XmpModulePlayer(OutputSource output = {});
    ~XmpModulePlayer() override;

    void start(const QByteArray& module) override;
    void stop() override;
    // A playback thread runs (false when there was no device to play on).
    bool running() const;

private:
    OutputSource m_output;
    QThread* m_thread = nullptr;
};

} // namespace kv
