#include "agents/zorn/zstd_log.h"

#include <QFile>

#include <zstd.h>

#include <memory>

namespace ZstdLog {

namespace {

struct StreamDeleter {
    void operator()(ZSTD_DStream *stream) const { ZSTD_freeDStream(stream); }
};

} // namespace

QByteArray decompress(const QString &path, qsizetype maxBytes) {
    QByteArray out;
    if (maxBytes <= 0) {
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    const std::unique_ptr<ZSTD_DStream, StreamDeleter> stream(ZSTD_createDStream());
    if (!stream) {
        return out;
    }
    // Frames asking for a window above 128 MiB are refused rather than allocated.
    ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, 27);

    QByteArray input(qsizetype(ZSTD_DStreamInSize()), Qt::Uninitialized);
    QByteArray chunk(qsizetype(ZSTD_DStreamOutSize()), Qt::Uninitialized);
    while (out.size() < maxBytes) {
        const qint64 read = file.read(input.data(), input.size());
        if (read <= 0) {
            break;
        }
        ZSTD_inBuffer in{input.constData(), size_t(read), 0};
        while (in.pos < in.size && out.size() < maxBytes) {
            ZSTD_outBuffer chunkOut{chunk.data(), size_t(chunk.size()), 0};
            const size_t result = ZSTD_decompressStream(stream.get(), &chunkOut, &in);
            out.append(chunk.constData(), qMin(qsizetype(chunkOut.pos), maxBytes - out.size()));
            if (ZSTD_isError(result)) {
                return out;
            }
        }
    }
    // Output still buffered inside the stream after the last input byte.
    while (out.size() < maxBytes) {
        ZSTD_inBuffer in{nullptr, 0, 0};
        ZSTD_outBuffer chunkOut{chunk.data(), size_t(chunk.size()), 0};
        const size_t result = ZSTD_decompressStream(stream.get(), &chunkOut, &in);
        out.append(chunk.constData(), qMin(qsizetype(chunkOut.pos), maxBytes - out.size()));
        if (ZSTD_isError(result) || chunkOut.pos == 0) {
            break;
        }
    }
    return out;
}

} // namespace ZstdLog
