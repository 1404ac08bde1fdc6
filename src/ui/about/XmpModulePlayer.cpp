#include "ui/about/XmpModulePlayer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>

#include <xmp.h>

#include <cstring>

namespace kv {

// ---- XmDecoder ----

XmDecoder::XmDecoder() : m_context(xmp_create_context()) {}

XmDecoder::~XmDecoder()
{
    if (m_playing) {
        xmp_end_player(m_context);
        xmp_release_module(m_context);
    }
    xmp_free_context(m_context);
}

bool XmDecoder::load(const QByteArray& module)
{
    if (m_playing) {
        xmp_end_player(m_context);
        xmp_release_module(m_context);
        m_playing = false;
    }
    if (module.isEmpty() || xmp_load_module_from_memory(m_context, const_cast<char*>(module.constData()),
                                                        long(module.size())) != 0)
        return false;
    if (xmp_start_player(m_context, SampleRate, 0) != 0) {
        xmp_release_module(m_context);
        return false;
    }
    m_playing = true;
    return true;
}

void XmDecoder::render(char* data, int size)
{
    // A loop count of 0 plays on forever, past the end back to the restart position.
    if (!m_playing || xmp_play_buffer(m_context, data, size, 0) != 0)
        std::memset(data, 0, size_t(size));
}

int XmDecoder::loops() const
{
    if (!m_playing)
        return 0;
    xmp_frame_info info;
    xmp_get_frame_info(m_context, &info);
    return info.loop_count;
}

int XmDecoder::songLength() const
{
    if (!m_playing)
        return 0;
    xmp_frame_info info;
    xmp_get_frame_info(m_context, &info);
    return info.total_time;
}

// ---- XmStream ----

namespace {

// Sinks ask how much may be read; the stream never ends.
constexpr qint64 EndlessBytes = qint64(1) << 30;
constexpr int RenderChunk = 16384;

} // namespace

XmStream::XmStream(std::unique_ptr<XmDecoder> decoder, QObject* parent)
    : QIODevice(parent), m_decoder(std::move(decoder))
{
}

XmStream::~XmStream() = default;

qint64 XmStream::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + EndlessBytes;
}

qint64 XmStream::readData(char* data, qint64 maxSize)
{
    const qint64 wanted = maxSize - maxSize % XmDecoder::BytesPerFrame;
    for (qint64 done = 0; done < wanted;) {
        const int chunk = int(qMin<qint64>(wanted - done, RenderChunk));
        m_decoder->render(data + done, chunk);
        done += chunk;
    }
    return wanted;
}

qint64 XmStream::writeData(const char*, qint64)
{
    return -1;
}

// ---- XmpModulePlayer ----

namespace {

// Lives on the playback thread: the sink and its stream are made, fed and destroyed there.
class Playback final : public QObject
{
public:
    Playback(QAudioDevice device, QByteArray module)
        : m_device(std::move(device)), m_module(std::move(module))
    {
    }

    void begin()
    {
        auto decoder = std::make_unique<XmDecoder>();
        if (!decoder->load(m_module))
            return;
        QAudioFormat format;
        format.setSampleRate(XmDecoder::SampleRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!m_device.isFormatSupported(format))
            return;
        m_stream = std::make_unique<XmStream>(std::move(decoder));
        m_stream->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(m_device, format);
        // A fifth of a second buffered: short enough that stop is heard at once.
        m_sink->setBufferSize(XmDecoder::SampleRate * XmDecoder::BytesPerFrame / 5);
        m_sink->start(m_stream.get());
    }

    ~Playback() override
    {
        if (m_sink)
            m_sink->stop();
    }

private:
    QAudioDevice m_device;
    QByteArray m_module;
    std::unique_ptr<XmStream> m_stream;
    std::unique_ptr<QAudioSink> m_sink; // destroyed before the stream it reads
};

} // namespace

XmpModulePlayer::XmpModulePlayer(OutputSource output) : m_output(std::move(output))
{
    if (!m_output)
        m_output = [] { return QMediaDevices::defaultAudioOutput(); };
}

XmpModulePlayer::~XmpModulePlayer()
{
    stop();
}

void XmpModulePlayer::start(const QByteArray& module)
{
    stop();
    // Without a sound server there is no device: the music stays silent, as designed.
    const QAudioDevice device = m_output();
    if (device.isNull())
        return;

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ModulePlayer"));
    auto* playback = new Playback(device, module);
    playback->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::started, playback, [playback] { playback->begin(); });
    // The thread deletes the playback as it finishes, so the sink ends where it was made.
    QObject::connect(m_thread, &QThread::finished, playback, &QObject::deleteLater);
    m_thread->start();
}

void XmpModulePlayer::stop()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool XmpModulePlayer::running() const
{
    return m_thread != nullptr;
}

} // namespace kv
